// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { MAX_IMPORT_BYTES } from "./exportFile";
import { readPickedFile } from "./fileAccess";
import { checkRow, fileModal } from "./fileModal";

describe("reading a picked file in a browser tab", () => {
  it("refuses a file above 64 MiB without reading it, and reads one at the limit", async () => {
    const arrayBuffer = vi.fn(async () => new ArrayBuffer(2));
    await expect(readPickedFile({ name: "huge.veldrane", size: MAX_IMPORT_BYTES + 1, arrayBuffer })).rejects.toThrow(
      "the file is too large to import (64 MiB; at most 64 MiB): huge.veldrane",
    );
    expect(arrayBuffer).not.toHaveBeenCalled();
    await expect(readPickedFile({ name: "ok.triggers", size: MAX_IMPORT_BYTES, arrayBuffer })).resolves.toEqual([
      "ok.triggers",
      new Uint8Array(2),
    ]);
  });
});

describe("the file dialogs' frame", () => {
  afterEach(() => document.body.replaceChildren());

  it("keeps Tab inside, labels itself by its heading, and returns the focus on close", async () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const m = fileModal("Pick:", "Go", () => "went");
    const { row, box } = checkRow("One", "A hint");
    m.body.appendChild(row);
    const result = m.open(box);
    expect(m.dialog.getAttribute("aria-labelledby")).toBe(m.heading.id);
    expect(box.getAttribute("aria-describedby")).toBe(row.querySelector(".file-modal-hint")!.id);
    const tab = (shiftKey = false) => m.dialog.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true }));
    expect(document.activeElement).toBe(box);
    tab();
    expect(document.activeElement).toBe(m.cancel);
    tab();
    expect(document.activeElement).toBe(m.action);
    tab();
    expect(document.activeElement).toBe(box);
    tab(true);
    expect(document.activeElement).toBe(m.action);
    m.action.click();
    await expect(result).resolves.toBe("went");
    expect(m.dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(opener);
  });
});
