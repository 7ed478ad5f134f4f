// The settings dialog runner: asks which worlds have a saved password, shows the dialog modally
// over copies of the settings and the trigger set, previews display changes as they are made,
// and resolves with what the controller is to adopt, or null when the player cancelled.

import type { TriggerScope, TriggerSet } from "../controller/triggers";
import type { FontFamily } from "./fonts";
import { showModal } from "./modal";
import { PasswordChanges, type PasswordMap } from "./passwords";
import type { Settings } from "./settings";
import { SettingsDialog, type PreviewFonts } from "./SettingsDialog";
import type { TimerHooks } from "./TriggerListEditor";

export interface SettingsResult {
  settings: Settings;
  passwords: PasswordMap;
  /** Present only when the trigger set was changed. */
  triggers?: TriggerSet;
  /** A world card's "Connect" closed the dialog. */
  connectTo?: string;
  mapsImported?: boolean;
}

/** What the import and export actions need; they attach through these hooks. */
export interface TransferHooks {
  /** Called with the open dialog so the actions can read and fill it. */
  attach(dialog: SettingsDialog, finish: (result: SettingsResult | null) => void): void;
}

export interface OpenSettingsArgs {
  /** The dialog element to use; one is made (and removed again) when absent. */
  dialog?: HTMLDialogElement;
  settings: Settings;
  triggers: TriggerSet;
  families: FontFamily[];
  /** Applies display options now; called with the original settings on cancel. */
  preview(settings: Settings): void;
  version: string;
  timers: TimerHooks;
  scope: TriggerScope;
  tab?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  mac?: boolean;
  layout?: ReadonlyMap<string, string>;
  previewFonts?: PreviewFonts;
  transfer?: TransferHooks;
}

/** World ids whose password the store reports; a failed question counts as none. */
async function storedPasswords(args: OpenSettingsArgs): Promise<Set<string>> {
  const answers = await Promise.all(
    args.settings.worlds.map((w) =>
      args
        .invoke("has_world_password", { worldId: w.id })
        .then((has) => (has === true ? w.id : null))
        .catch(() => null),
    ),
  );
  return new Set(answers.filter((id): id is string => id !== null));
}

/** The SettingsDialog of the open runner, if any (one per page). */
export let openDialog: SettingsDialog | null = null;

export async function openSettings(args: OpenSettingsArgs): Promise<SettingsResult | null> {
  const stored = await storedPasswords(args);
  const passwords = new PasswordChanges();
  const original = structuredClone(args.settings);
  const openedTriggers = JSON.stringify(args.triggers);
  const dialog = new SettingsDialog({
    settings: structuredClone(args.settings),
    triggers: structuredClone(args.triggers),
    families: args.families,
    version: args.version,
    timers: args.timers,
    scope: args.scope,
    stored,
    passwords,
    invoke: args.invoke,
    mac: args.mac,
    layout: args.layout,
    previewFonts: args.previewFonts,
  });

  const made = !args.dialog;
  const element = args.dialog ?? document.createElement("dialog");
  element.classList.add("settings-dialog");
  element.setAttribute("aria-labelledby", dialog.root.getAttribute("aria-labelledby") ?? "");
  element.replaceChildren(dialog.root);
  if (made) document.body.append(element);

  return new Promise((resolve) => {
    let done = false;
    const result = (connectTo?: string): SettingsResult => {
      const settings = dialog.collect();
      const out: SettingsResult = {
        settings,
        passwords: passwords.result(
          settings.worlds.map((w) => w.id),
          [...stored],
        ),
      };
      const triggers = dialog.collectTriggers();
      if (JSON.stringify(triggers) !== openedTriggers) out.triggers = triggers;
      if (connectTo !== undefined) out.connectTo = connectTo;
      return out;
    };
    const finish = (value: SettingsResult | null) => {
      if (done) return;
      done = true;
      openDialog = null;
      dialog.dispose();
      modal.close();
      element.replaceChildren();
      if (made) element.remove();
      resolve(value);
    };
    const cancel = () => {
      if (done) return;
      args.preview(original);
      finish(null);
    };
    dialog.onChange = (preview) => {
      if (preview) args.preview(dialog.collect());
    };
    dialog.discard.addEventListener("click", cancel);
    dialog.save.addEventListener("click", () => finish(result()));
    dialog.onConnect = (worldId) => finish(result(worldId));
    args.transfer?.attach(dialog, finish);
    dialog.syncTransfer();

    const modal = showModal(element, cancel);
    openDialog = dialog;
    if (args.tab) dialog.showTab(args.tab);
    const tab = element.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
    tab?.focus();
  });
}
