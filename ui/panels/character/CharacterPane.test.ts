// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { frames } from "../frames";
import { CharacterPane, dragWidth } from "./CharacterPane";
import { OPEN_CONTAINERS_KEY } from "../items/openContainers";

function memoryStore(initial: Record<string, string> = {}) {
  const data = { ...initial };
  return { data, getItem: (k: string) => data[k] ?? null, setItem: (k: string, v: string) => void (data[k] = v) };
}

function makePane(store = memoryStore()) {
  document.body.innerHTML = `<div id="stage"></div><aside id="sidebar"><div id="charpane"></div></aside>`;
  const onToggle = vi.fn();
  const menu = { open: vi.fn(), close: vi.fn() };
  const pane = new CharacterPane(document.getElementById("charpane")!, document.getElementById("stage")!, {
    onToggle,
    width: 290,
    onWidth: vi.fn(),
    menu,
    storage: store,
  });
  pane.setVisible(true);
  pane.setOpen(true);
  return { pane, onToggle, menu, store };
}

const text = (pane: CharacterPane) => pane.body.textContent ?? "";
const enabled = (pane: CharacterPane) => [...pane.tabs].filter(([, b]) => !b.disabled).map(([k]) => k);

describe("character pane", () => {
  beforeEach(() => frames.flush());

  it("enables a tab when its data arrives and shows the empty who list in the game's words", () => {
    const { pane } = makePane();
    frames.flush();
    expect(enabled(pane)).toEqual([]);
    expect(text(pane)).toBe("No players to show yet.");
    pane.setWho({ players: [] });
    frames.flush();
    expect(enabled(pane)).toEqual(["players"]);
    expect(text(pane)).toBe("Ninguém visível.");
    pane.setWho({ players: "nope" });
    pane.setItems({ location: "inv", items: {} });
    expect(enabled(pane)).toEqual(["players"]);
  });

  it("in the generic presentation the first data selects its tab", () => {
    const { pane } = makePane();
    pane.setVeldrane(false);
    pane.setStatus({ name: "Foreigner", level: 12, guild: "Mages" });
    frames.flush();
    expect(pane.tab).toBe("stats");
    expect(text(pane)).toContain("Guild");
    pane.setItems({ location: "eq", items: [] });
    frames.flush();
    expect(pane.tab).toBe("stats");
    pane.select("eq");
    frames.flush();
    expect(text(pane)).toBe("Nothing worn.");
  });

  it("opens and closes only while it may show, with the opener button in its place", () => {
    const { pane, onToggle } = makePane();
    pane.toggle();
    expect([pane.isOpen(), pane.pane.hidden, pane.fab.hidden]).toEqual([false, true, false]);
    expect(onToggle).toHaveBeenLastCalledWith(false);
    pane.setVisible(false);
    pane.toggle();
    expect(onToggle).toHaveBeenCalledTimes(1);
    expect([pane.pane.hidden, pane.fab.hidden]).toEqual([true, true]);
  });

  it("unfolds a container, remembers it per character, and keeps a closed one folded", () => {
    const { pane, store } = makePane();
    pane.setStatus({ name: "Tester" });
    const bag = { name: "uma bolsa", vnum: 3130, type: "CONTAINER", keywords: "bolsa", at: [1], contents: [{ name: "um rubi", keywords: "rubi", at: [1] }] };
    const box = { name: "uma caixinha", vnum: 3137, type: "CONTAINER", keywords: "caixinha", at: [2], closed: true, locked: true };
    pane.setItems({ location: "inv", items: [bag, box] });
    pane.select("inv");
    frames.flush();
    expect(text(pane)).not.toContain("um rubi");
    expect(pane.body.querySelectorAll("button.unfold")).toHaveLength(1);
    expect(pane.body.querySelectorAll(".item-row")[1].querySelector(".item-ctl")!.getAttribute("title")).toBe("Trancado");
    (pane.body.querySelector("button.unfold") as HTMLButtonElement).click();
    frames.flush();
    expect(text(pane)).toContain("um rubi");
    expect(JSON.parse(store.data[OPEN_CONTAINERS_KEY])).toEqual({ tester: ["inv/3130:uma bolsa#1"] });

    const again = makePane(memoryStore(store.data)).pane;
    again.setStatus({ name: "TESTER" });
    again.setItems({ location: "inv", items: [bag] });
    again.select("inv");
    frames.flush();
    expect(text(again)).toContain("um rubi");
  });

  it("a press on a row opens the menu with the command naming that item", () => {
    const { pane, menu } = makePane();
    const potions = [
      { name: "uma poção azul", type: "POÇÃO", keywords: "pocao azul", at: [1] },
      { name: "uma poção vermelha", type: "POÇÃO", keywords: "pocao vermelha", at: [2, 3], count: 2 },
    ];
    pane.setItems({ location: "inv", items: potions });
    pane.select("inv");
    frames.flush();
    (pane.body.querySelectorAll(".item-row")[1] as HTMLElement).click();
    expect(menu.open).toHaveBeenCalledTimes(1);
    expect(menu.open.mock.calls[0][3][0]).toMatchObject({ label: "Quaff", command: "quaff 2.pocao" });
  });

  it("tolerates a malformed open-container store", () => {
    const { pane } = makePane(memoryStore({ [OPEN_CONTAINERS_KEY]: "{not json" }));
    expect(pane.openContainers.isOpen("x", "inv/1:a#1")).toBe(false);
  });

  it.each([
    [900, 1000, 100, 580],
    [900, 1000, 990, 220],
    [1600, 1600, 700, 720],
    [1200, 1200, 800, 400],
  ])("a grip drag in a %s px window from %s to %s gives %s px", (windowWidth, right, x, width) => {
    expect(dragWidth(right, x, windowWidth)).toBe(width);
  });
});
