// @vitest-environment happy-dom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { ToolbarMenu } from "./toolbarMenu";

const page = readFileSync(resolve(__dirname, "..", "index.html"), "utf8");
const settle = () => new Promise((r) => setTimeout(r, 0));

function makeMenu(onTop: (on: boolean) => Promise<unknown>, mac = false) {
  document.documentElement.innerHTML = page.replace(/<script[^>]*><\/script>/, "");
  const done: string[] = [];
  const menu = new ToolbarMenu(
    document,
    {
      newWindow: () => done.push("new window"),
      setAlwaysOnTop: (on) => (done.push(`on top ${on}`), onTop(on)),
      alwaysOnTopFailed: (error) => done.push(`failed: ${error}`),
      settings: () => done.push("settings"),
      focusCommandLine: () => done.push("focus"),
    },
    mac,
  );
  const el = (id: string) => document.getElementById(id)!;
  return { menu, done, el };
}

describe("ToolbarMenu", () => {
  it("opens on its button with the first item focused, closes on Escape and refocuses the command line", () => {
    const { menu, done, el } = makeMenu(() => Promise.resolve(null));
    el("menu").click();
    expect(menu.isOpen).toBe(true);
    expect(el("menu").getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(el("new-window"));
    el("menu-list").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(menu.isOpen).toBe(false);
    expect(done).toEqual(["focus"]);
  });

  it("closes first, then runs the item; a press outside closes it", () => {
    const { menu, done, el } = makeMenu(() => Promise.resolve(null));
    el("menu").click();
    el("settings").click();
    expect(menu.isOpen).toBe(false);
    el("menu").click();
    el("new-window").click();
    expect(done).toEqual(["settings", "new window"]);
    el("menu").click();
    el("output").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    expect(menu.isOpen).toBe(false);
  });

  it("shows the platform's key for a new window", () => {
    expect(makeMenu(() => Promise.resolve(null), true).el("new-window").textContent).toBe("New window⌘N");
    expect(makeMenu(() => Promise.resolve(null), false).el("new-window").textContent).toBe("New windowCtrl+N");
  });

  it("checks Always on top once the window took it, and reports a refusal", async () => {
    let ok = true;
    const { done, el } = makeMenu(() => (ok ? Promise.resolve(null) : Promise.reject("no window manager")));
    el("always-on-top").click();
    await settle();
    expect(el("always-on-top").getAttribute("aria-checked")).toBe("true");
    ok = false;
    el("always-on-top").click();
    await settle();
    expect(el("always-on-top").getAttribute("aria-checked")).toBe("true");
    expect(done).toEqual(["on top true", "on top false", "failed: no window manager"]);
  });
});
