// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { confirmDialog, sureDialog } from "./dialogs";
import { ItemMenu, type MenuAction } from "./ItemMenu";

afterEach(() => document.body.replaceChildren());

function make(actions: MenuAction[]) {
  const host = { command: vi.fn(), insert: vi.fn(), focusInput: vi.fn() };
  const menu = new ItemMenu(host, "extra");
  menu.open(10, 10, "Title", actions);
  return { host, menu };
}
const key = (k: string, opts: KeyboardEventInit = {}) =>
  document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...opts }));
const focusedLabel = () => (document.activeElement as HTMLElement).querySelector(".item-menu-label")?.textContent;
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("ItemMenu", () => {
  it("fills the title, marks and separates actions, and focuses the first", () => {
    const { menu } = make([
      { label: "Get", command: "pegar espada" },
      { label: "Drop", command: "largar espada", separated: true, danger: true, current: true },
    ]);
    expect(menu.el.className).toBe("menu item-menu extra");
    expect(menu.el.querySelector(".item-menu-title")!.textContent).toBe("Title");
    expect(menu.el.querySelectorAll(".item-menu-sep")).toHaveLength(1);
    const drop = menu.el.querySelectorAll(".item-menu-action")[1]!;
    expect(drop.classList.contains("danger") && drop.classList.contains("current")).toBe(true);
    expect(drop.querySelector("kbd")!.textContent).toBe("largar espada");
    expect(focusedLabel()).toBe("Get");
  });

  it("moves with the arrows cyclically and runs with Enter", async () => {
    const { host, menu } = make([
      { label: "A", command: "a" },
      { label: "B", command: "b ", insert: true },
      { label: "C", command: "c" },
    ]);
    key("ArrowUp");
    expect(focusedLabel()).toBe("C");
    key("ArrowDown");
    expect(focusedLabel()).toBe("A");
    key("ArrowDown");
    key("Enter");
    await settle();
    expect(host.insert).toHaveBeenCalledWith("b ");
    expect(host.command).not.toHaveBeenCalled();
    expect(menu.isOpen).toBe(false);
  });

  it("closes on Escape and gives the focus back to the command line", () => {
    const { host, menu } = make([{ label: "A", command: "a" }]);
    key("Escape");
    expect(menu.isOpen).toBe(false);
    expect(host.focusInput).toHaveBeenCalled();
    expect(host.command).not.toHaveBeenCalled();
  });

  it("closes on a press outside and runs local functions", async () => {
    const run = vi.fn();
    const { host, menu } = make([{ label: "Dismiss", run }]);
    (menu.el.querySelector(".item-menu-action") as HTMLButtonElement).click();
    await settle();
    expect(run).toHaveBeenCalled();
    expect(host.command).not.toHaveBeenCalled();
    menu.open(0, 0, "", [{ label: "x", command: "x" }]);
    expect(menu.el.querySelector<HTMLElement>(".item-menu-title")!.hidden).toBe(true);
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(menu.isOpen).toBe(false);
  });

  it("asks before a confirmed action and stops when refused", async () => {
    const { host, menu } = make([{ label: "Sacrifice", command: "sacrificar espada", confirm: "Really?", danger: true }]);
    (menu.el.querySelector(".item-menu-action") as HTMLButtonElement).click();
    await settle();
    const dialog = document.querySelector(".confirm")!;
    expect(dialog.querySelector("p")!.textContent).toBe("Really?");
    expect(document.activeElement!.textContent).toBe("Cancel");
    expect(dialog.querySelector(".confirm-action")!.classList.contains("danger")).toBe(true);
    key("Escape");
    await settle();
    expect(document.querySelector(".confirm")).toBeNull();
    expect(host.command).not.toHaveBeenCalled();

    (menu.el.querySelector(".item-menu-action") as HTMLButtonElement).click();
    await settle();
    document.querySelector<HTMLButtonElement>(".confirm-action")!.click();
    await settle();
    expect(host.command).toHaveBeenCalledWith("sacrificar espada");
  });
});

describe("type-a-word dialog", () => {
  it("enables the action only for the word and accepts with Enter", async () => {
    const answer = sureDialog("Delete it all?", { action: "Delete", danger: true });
    const field = document.querySelector<HTMLInputElement>(".confirm-word")!;
    const action = document.querySelector<HTMLButtonElement>(".confirm-action")!;
    expect(document.activeElement).toBe(field);
    expect(field.placeholder).toBe("certeza!");
    expect(action.disabled).toBe(true);
    for (const [typed, enabled] of [["certeza", false], ["  CERTEZA! ", true], ["certeza!!", false]] as const) {
      field.value = typed;
      field.dispatchEvent(new Event("input"));
      expect(action.disabled).toBe(!enabled);
    }
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    expect(document.querySelector(".confirm")).not.toBeNull();
    field.value = "Certeza!";
    field.dispatchEvent(new Event("input"));
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    expect(await answer).toBe(true);
    expect(document.querySelector(".confirm")).toBeNull();
  });

  it("Cancel refuses the plain confirmation", async () => {
    const answer = confirmDialog("Go?", { action: "Go" });
    document.querySelector<HTMLButtonElement>(".confirm-cancel")!.click();
    expect(await answer).toBe(false);
    expect(document.querySelector(".modal")).toBeNull();
  });
});
