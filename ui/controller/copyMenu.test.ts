// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { CopyMenu } from "./copyMenu";

describe("CopyMenu", () => {
  it.each([
    ["no selection: no menu", false, true, []],
    ["selection, native presentation", true, true, ["Copy", "Copy with color codes"]],
    ["selection, generic presentation", true, false, ["Copy"]],
  ])("%s", (_name, selected, native, labels) => {
    document.body.replaceChildren();
    const output = document.createElement("div");
    document.body.appendChild(output);
    const copied: boolean[] = [];
    const menu = new CopyMenu(output, { hasSelection: () => selected, withCodes: () => native, copy: (codes) => copied.push(codes) }, () => undefined);
    output.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
    const items = [...menu.menu.el.querySelectorAll<HTMLElement>("[role=menuitem], button")].filter((b) => b.textContent);
    expect(menu.menu.isOpen).toBe(labels.length > 0);
    if (labels.length === 0) return;
    expect(items.map((b) => b.textContent)).toEqual(labels.map((l, i) => `${l}${i === 0 ? "Ctrl+C" : "Ctrl+Shift+C"}`));
    items.at(-1)!.click();
    expect(copied).toEqual([labels.length === 2]);
  });
});
