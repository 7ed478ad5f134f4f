// The settings dialog's import and export actions: whole-configuration files and trigger lists,
// each ending in one toast that says what happened.

import type { TriggerScope, TriggerSet } from "../controller/triggers/triggerSet";
import { showToast, type ToastKind } from "../panels/toast";
import type { Settings, World } from "../settings/settings";
import type { Invoke } from "../settings/store";
import { hasWebKitHandler } from "../shell/webkit";
import { chooseImportSections, chooseListExport, chooseListImport, selectForExport } from "./chooseDialogs";
import {
  buildExport,
  exportFileName,
  mergeImportedSettings,
  mergeImportedTriggers,
  readExport,
  writeImportedMaps,
} from "./exportFile";
import { browserFiles, nativeFiles, type FileAccess } from "./fileAccess";
import { countItems, decodeListBytes, joinAnd, listFileName, mergeTriggerList, readTriggerList, writeTriggerList } from "./triggerList";

export interface TransferDeps {
  invoke: Invoke;
  /** The client's version, written into exports. */
  version: string;
  /** Applies display settings at once (the settings dialog's preview). */
  preview(settings: Settings): void;
  scope(): TriggerScope;
  toast?(text: string, kind: ToastKind): void;
  /** Overrides the choice between the desktop's dialogs and the browser's downloads. */
  files?: FileAccess;
  now?(): Date;
}

/** What a settings import hands back to close the settings dialog with. */
export interface ImportedConfig {
  settings: Settings;
  triggers?: TriggerSet;
  mapsImported: boolean;
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function files(deps: TransferDeps, settings: () => Settings): FileAccess {
  if (deps.files) return deps.files;
  if (typeof window !== "undefined" && hasWebKitHandler(window)) return nativeFiles(deps.invoke);
  return browserFiles(deps.invoke, () =>
    settings().knownCharacters.map((k): [string, string] => [k.world, k.name]),
  );
}

const toast = (deps: TransferDeps, text: string, kind: ToastKind) => (deps.toast ?? showToast)(text, kind);

/** "Export all settings". */
export async function runExportAll(deps: TransferDeps, settings: Settings, triggers: TriggerSet): Promise<void> {
  const now = deps.now?.() ?? new Date();
  try {
    const path = await exportSettings(files(deps, () => settings), settings, triggers, deps.version, now);
    if (path !== null) toast(deps, `Settings exported to ${path}`, "info");
  } catch (err) {
    toast(deps, `Export failed: ${message(err)}`, "error");
  }
}

/** Builds the export and writes it through the chosen file access; the path or null. */
export function exportSettings(access: FileAccess, settings: Settings, triggers: TriggerSet, version: string, now = new Date()): Promise<string | null> {
  return access.exportAll(buildExport(settings, triggers, version, now), exportFileName(now));
}

/**
 * "Import settings from file": null when nothing was imported (cancelled or refused, with its
 * toast), else what the settings dialog is to close with.
 */
export async function runImportAll(
  deps: TransferDeps,
  current: Settings,
  currentTriggers: TriggerSet,
  triggersChanged: boolean,
): Promise<ImportedConfig | null> {
  let read;
  try {
    const file = await files(deps, () => current).importPick();
    if (file === null || file === undefined) return null;
    const dev = (await deps.invoke("is_dev_build").catch(() => false)) === true;
    read = readExport(file, dev);
  } catch (err) {
    toast(deps, message(err), "error");
    return null;
  }
  const choice = await chooseImportSections(read);
  if (!choice) return null;
  const mapsImported = choice.maps && !!read.maps;
  if (mapsImported) {
    try {
      await writeImportedMaps(deps.invoke, read.maps!);
    } catch (err) {
      toast(deps, `Import failed: ${message(err)}`, "error");
      return null;
    }
  }
  const took = choice.settings && !!read.settings;
  const settings = took ? mergeImportedSettings(current, read.settings!) : current;
  const tookTriggers = choice.triggers && !!read.triggers;
  const result: ImportedConfig = { settings, mapsImported };
  if (tookTriggers) result.triggers = mergeImportedTriggers(currentTriggers, read.triggers!);
  else if (triggersChanged) result.triggers = currentTriggers;
  deps.preview(settings);
  const words = [took && "settings", tookTriggers && "triggers", mapsImported && "maps"].filter((w): w is string => !!w);
  if (words.length) {
    const text = joinAnd(words);
    toast(deps, `${text[0].toUpperCase()}${text.slice(1)} imported`, "info");
  }
  return result;
}

/** "Export triggers and aliases". */
export async function runListExport(deps: TransferDeps, set: TriggerSet, worlds: readonly World[], settings: () => Settings): Promise<void> {
  const choice = await chooseListExport(set, worlds, deps.scope());
  if (!choice) return;
  try {
    const items = selectForExport(set, choice);
    const world = worlds.find((w) => w.id === choice.world);
    const bytes = writeTriggerList(items, deps.now?.() ?? new Date());
    const path = await files(deps, settings).listExport(bytes, listFileName(world ? world.name : null));
    if (path !== null) toast(deps, `Exported to ${path}`, "info");
  } catch (err) {
    toast(deps, `Export failed: ${message(err)}`, "error");
  }
}

/** "Import triggers and aliases": the merged set, or null when nothing changed. */
export async function runListImport(deps: TransferDeps, set: TriggerSet, worlds: readonly World[], settings: () => Settings): Promise<TriggerSet | null> {
  let picked: [string, Uint8Array] | null;
  let read;
  try {
    picked = await files(deps, settings).listImport();
    if (!picked) return null;
    read = readTriggerList(decodeListBytes(picked[1]));
  } catch (err) {
    toast(deps, message(err), "error");
    return null;
  }
  const [fileName] = picked;
  if (!read.items.length) {
    toast(deps, `"${fileName}" has no triggers, aliases or timers.`, "error");
    return null;
  }
  const target = await chooseListImport(read, fileName, worlds, deps.scope());
  if (target === null) return null;
  const merged = mergeTriggerList(set, read, target);
  const replaced = merged.replaced ? ` (${merged.replaced} replaced)` : "";
  toast(deps, `Imported ${countItems(read.items)}${replaced}. Save to keep them.`, "info");
  return merged.set;
}

/** The part of the settings dialog the actions use. */
export interface TransferDialog {
  onExport: (() => void) | null;
  onImport: (() => void) | null;
  onListExport: (() => void) | null;
  onListImport: (() => void) | null;
  collect(): Settings;
  collectTriggers(): TriggerSet;
  replaceTriggers(set: TriggerSet): void;
}

/**
 * Hooks for the settings dialog runner: attaches the four actions to an open dialog. `opened`
 * is the trigger set the dialog was opened with (an import closes the dialog, and the set goes
 * back only when it changed); `finish` closes the dialog with a result.
 */
export function fileTransfer<R>(
  deps: TransferDeps,
  closeWith: (imported: ImportedConfig, dialog: TransferDialog) => R,
) {
  return {
    attach(dialog: TransferDialog, finish: (result: R | null) => void, opened?: TriggerSet): void {
      const openedText = opened ? JSON.stringify(opened) : null;
      dialog.onExport = () => void runExportAll(deps, dialog.collect(), dialog.collectTriggers());
      dialog.onImport = () =>
        void (async () => {
          const triggers = dialog.collectTriggers();
          const changed = openedText === null || JSON.stringify(triggers) !== openedText;
          const imported = await runImportAll(deps, dialog.collect(), triggers, changed);
          if (imported) finish(closeWith(imported, dialog));
        })();
      dialog.onListExport = () => {
        const settings = dialog.collect();
        void runListExport(deps, dialog.collectTriggers(), settings.worlds, () => settings);
      };
      dialog.onListImport = () =>
        void (async () => {
          const settings = dialog.collect();
          const set = await runListImport(deps, dialog.collectTriggers(), settings.worlds, () => settings);
          if (set) dialog.replaceTriggers(set);
        })();
    },
  };
}
