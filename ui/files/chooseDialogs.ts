// What the player picks before an import or an export goes ahead: which sections of an export
// file to take, which triggers to write to a list file, and which world a list's items go to.

import { displayName, type ItemKind, type TriggerScope, type TriggerSet, type TriggerSetItem } from "../controller/triggers/triggerSet";
import type { World } from "../settings/settings";
import type { ReadExport } from "./exportFile";
import { checkRow, el, fileModal, selectRow } from "./fileModal";
import { countItems, fileNameSlug, slug, type TriggerListRead } from "./triggerList";

export interface ImportChoice {
  settings: boolean;
  triggers: boolean;
  maps: boolean;
}

function localDateTime(iso: string): string | null {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d.toLocaleString();
}

/** The import dialog of an export file; null when cancelled. */
export function chooseImportSections(read: ReadExport): Promise<ImportChoice | null> {
  const when = read.exportedAt ? localDateTime(read.exportedAt) : null;
  const boxes: Partial<Record<keyof ImportChoice, HTMLInputElement>> = {};
  const m = fileModal<ImportChoice>(
    when ? `Import from this file (exported ${when}):` : "Import from this file:",
    "Import",
    () => ({ settings: !!boxes.settings?.checked, triggers: !!boxes.triggers?.checked, maps: !!boxes.maps?.checked }),
  );
  const add = (key: keyof ImportChoice, label: string, hint: string) => {
    const { row, box } = checkRow(label, hint);
    boxes[key] = box;
    box.addEventListener("change", sync);
    m.body.appendChild(row);
  };
  const sync = () => {
    m.action.disabled = !Object.values(boxes).some((b) => b.checked);
  };
  if (read.settings) add("settings", "Settings and worlds", "Replaces your settings. Worlds are merged; passwords aren't included.");
  if (read.triggers) {
    add("triggers", `Triggers, timers and aliases (${read.triggers.items.length})`, "Added to yours; ones already imported from this file are replaced.");
  }
  if (read.maps) {
    const n = Object.keys(read.maps).length;
    add("maps", n === 1 ? "Maps (1 character)" : `Maps (${n} characters)`, "Replaces these characters' maps; other maps are kept.");
  }
  if (!read.settings && !read.triggers && !read.maps) {
    m.body.appendChild(el("p", "file-modal-note", "Nothing in this file can be imported by this version."));
  }
  if (read.unknown.length) {
    m.body.appendChild(el("p", "file-modal-note", `Skipped, needs a newer client: ${read.unknown.join(", ")}.`));
  }
  sync();
  return m.open(Object.values(boxes)[0] ?? m.cancel);
}

export interface ListExportChoice {
  /** World id; empty = only the items for all worlds. */
  world: string;
  includeAllWorlds: boolean;
  kinds: ItemKind[];
}

/** The items a list export writes for a choice. */
export function selectForExport(set: TriggerSet, choice: ListExportChoice): TriggerSetItem[] {
  return set.items.filter(
    (i) =>
      choice.kinds.includes(i.kind) &&
      (choice.world === "" ? i.world === "" : i.world === choice.world || (choice.includeAllWorlds && i.world === "")),
  );
}

/** The export dialog of a trigger list; null when cancelled. */
export function chooseListExport(set: TriggerSet, worlds: readonly World[], scope: TriggerScope): Promise<ListExportChoice | null> {
  const known = (id: string | null) => !!id && worlds.some((w) => w.id === id);
  const limited = set.items.find((i) => known(i.world))?.world ?? "";
  const preselect = known(scope.world) ? scope.world! : limited;
  const world = selectRow("World", [["", "Only the ones for all worlds"], ...worlds.map((w): [string, string] => [w.id, w.name || w.host || w.id])], preselect);
  const also = checkRow("Also the ones that apply to all worlds");
  const kinds: [ItemKind, HTMLInputElement][] = [
    ["trigger", checkRow("Triggers").box],
    ["alias", checkRow("Aliases").box],
    ["timer", checkRow("Timers").box],
  ];
  const choice = (): ListExportChoice => ({
    world: world.select.value,
    includeAllWorlds: also.box.checked,
    kinds: kinds.filter(([, b]) => b.checked).map(([k]) => k),
  });
  const m = fileModal<ListExportChoice>("Export triggers and aliases to a file:", "Export…", choice);
  const summary = el("p", "file-modal-note");
  summary.setAttribute("aria-live", "polite");
  const kindRow = el("div", "file-modal-kinds");
  for (const [, box] of kinds) kindRow.appendChild(box.parentElement!);
  m.body.append(world.row, also.row, kindRow, summary);
  const sync = () => {
    also.row.hidden = world.select.value === "";
    const chosen = selectForExport(set, choice());
    summary.textContent = chosen.length ? `Exports ${countItems(chosen)}.` : "Nothing to export with these choices.";
    m.action.disabled = chosen.length === 0;
  };
  for (const input of [world.select, also.box, ...kinds.map(([, b]) => b)]) input.addEventListener("change", sync);
  sync();
  return m.open(world.select);
}

/** The import dialog of a trigger list: the target world id ("" = all worlds), or null. */
export function chooseListImport(read: TriggerListRead, fileName: string, worlds: readonly World[], scope: TriggerScope): Promise<string | null> {
  const named = worlds.find((w) => read.items.some((i) => i.world === w.id));
  const fromName = fileNameSlug(fileName);
  const bySlug = fromName === null ? undefined : worlds.find((w) => slug(w.name) === fromName);
  const current = worlds.find((w) => w.id === scope.world);
  const preselect = (named ?? bySlug ?? current)?.id ?? "";
  const namesWorlds = read.ours && read.worlds.length > 0;
  const target = selectRow(
    namesWorlds ? "Its world's items go to" : "Apply to",
    [["", "All worlds"], ...worlds.map((w): [string, string] => [w.id, w.name || w.host || w.id])],
    preselect,
  );
  const m = fileModal<string>(`"${fileName}" has ${countItems(read.items)}.`, "Import", () => target.select.value);
  const staysAll = read.ours && read.items.some((i) => i.world === "");
  const hint = el(
    "p",
    "file-modal-hint",
    (staysAll ? "The ones for all worlds stay that way. " : "") +
      "Ones you already have for the same world (same match) are replaced; the rest are added at the end.",
  );
  m.body.append(target.row, hint);
  if (read.switchedOff.length) {
    const head = el("p", "file-modal-note", `Brought in switched off, as this client can't run them as written (${read.switchedOff.length}):`);
    const list = el("ul", "file-modal-list");
    for (const { item, reason } of read.switchedOff) list.appendChild(el("li", undefined, `${displayName(item)}: ${reason}`));
    m.body.append(head, list);
  }
  return m.open(target.select);
}
