// Reading and writing the files the player picks. On the desktop the core shows the system's
// file dialogs; a browser tab has no such dialogs, so there a file is saved as a download and
// picked with a file input, behind the same four calls.

import type { Invoke } from "../settings/store";
import { MAX_IMPORT_BYTES, prettyJson, type ExportFile } from "./exportFile";

export interface FileAccess {
  /** Writes the export (the core adds the maps on the desktop); the saved path or null. */
  exportAll(file: ExportFile, fileName: string): Promise<string | null>;
  /** The parsed file the player picked, or null. */
  importPick(): Promise<unknown>;
  listExport(bytes: Uint8Array, fileName: string): Promise<string | null>;
  /** [file name, bytes] of the picked list, or null. */
  listImport(): Promise<[string, Uint8Array] | null>;
}

export function nativeFiles(invoke: Invoke): FileAccess {
  return {
    exportAll: async (file, fileName) => (await invoke("export_all", { export: file, fileName })) as string | null,
    importPick: () => invoke("import_pick"),
    listExport: async (bytes, fileName) => (await invoke("list_export", { data: [...bytes], fileName })) as string | null,
    async listImport() {
      const reply = await invoke("list_import");
      if (!Array.isArray(reply)) return null;
      const [name, data] = reply as [unknown, unknown];
      return [String(name), Uint8Array.from(Array.isArray(data) ? (data as number[]) : [])];
    },
  };
}

/** Where a helper element goes: inside an open modal dialog, as the rest of the page is inert. */
function host(): HTMLElement {
  const open = [...document.querySelectorAll<HTMLDialogElement>("dialog[open]")];
  return open[open.length - 1] ?? document.body;
}

/** Hands `data` to the browser as a download named `fileName`. */
export function download(data: BlobPart, fileName: string, type: string): void {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.hidden = true;
  host().appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function tooLarge(size: number, name: string): string {
  return `the file is too large to import (${Math.floor(size / 1048576)} MiB; at most 64 MiB): ${name}`;
}

/** Lets the player pick one file; null when the picker was dismissed. */
export function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.hidden = true;
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => done(null), { once: true });
    host().appendChild(input);
    input.click();
  });
}

/** The picked file's name and bytes; a file above the import limit is refused unread. */
export async function readPickedFile(file: Pick<File, "name" | "size" | "arrayBuffer">): Promise<[string, Uint8Array]> {
  if (file.size > MAX_IMPORT_BYTES) throw new Error(tooLarge(file.size, file.name));
  return [file.name, new Uint8Array(await file.arrayBuffer())];
}

async function readPicked(accept: string): Promise<[string, Uint8Array] | null> {
  const file = await pickFile(accept);
  return file ? readPickedFile(file) : null;
}

/**
 * The browser tab's files. The core cannot list the map folder for a page, so the maps of the
 * characters the settings know are asked for one by one.
 */
export function browserFiles(invoke: Invoke, knownMaps: () => [string, string][]): FileAccess {
  return {
    async exportAll(file, fileName) {
      const maps: Record<string, unknown> = {};
      for (const [world, character] of knownMaps()) {
        const map = await invoke("load_map", { world, character }).catch(() => null);
        if (map !== null && map !== undefined) maps[`${world}/${character}`] = map;
      }
      download(prettyJson({ ...file, sections: { ...file.sections, maps } }), fileName, "application/json");
      return fileName;
    },
    async importPick() {
      const picked = await readPicked(".veldrane,application/json");
      if (!picked) return null;
      const text = new TextDecoder().decode(picked[1]);
      try {
        return JSON.parse(text);
      } catch (err) {
        throw new Error(`not an Veldrane Client export: ${err instanceof Error ? err.message : String(err)}`);
      }
    },
    async listExport(bytes, fileName) {
      download(bytes as Uint8Array<ArrayBuffer>, fileName, "application/xml");
      return fileName;
    },
    listImport: () => readPicked(".triggers,.mct,.mca,.mci,.mcl,.xml"),
  };
}
