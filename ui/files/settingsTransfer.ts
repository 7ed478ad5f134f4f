// The settings dialog's "Import / Export" menu, attached through the runner's transfer hooks.

import type { TriggerScope, TriggerSet } from "../controller/triggers/triggerSet";
import type { SettingsResult, TransferHooks } from "../settings/openSettings";
import type { Settings } from "../settings/settings";
import type { Invoke } from "../settings/store";
import { fileTransfer } from "./transfer";

export interface SettingsTransferArgs {
  invoke: Invoke;
  version: string;
  preview(settings: Settings): void;
  scope: TriggerScope;
  /** The trigger set the dialog opens with: an import hands the set back only when it changed. */
  opened: TriggerSet;
}

export function settingsTransfer(args: SettingsTransferArgs): TransferHooks {
  const hooks = fileTransfer<SettingsResult>(
    { invoke: args.invoke, version: args.version, preview: args.preview, scope: () => args.scope },
    // Passwords never travel in an export; ones typed in this dialog before the import are not
    // kept either, since the import replaces the worlds they were typed for.
    (imported) => ({
      settings: imported.settings,
      passwords: {},
      mapsImported: imported.mapsImported,
      ...(imported.triggers ? { triggers: imported.triggers } : {}),
    }),
  );
  return { attach: (dialog, finish) => hooks.attach(dialog, finish, args.opened) };
}
