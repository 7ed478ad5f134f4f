// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { exitButtons, RoomHeader } from "./RoomHeader";
import { GroupPanel, healthFraction, memberTooltip } from "../group/GroupPanel";

describe("room header", () => {
  it.each([
    ["a closed door is opened first", true, { n: "closed" }, { label: "Norte", command: "abrir norte", tooltip: "Porta fechada" }],
    ["a locked door walks (the game says why not)", true, { n: "locked" }, { label: "Norte", command: "norte", door: "locked" }],
    ["an open door walks", true, { n: "open" }, { command: "norte", tooltip: "Porta aberta" }],
    ["the generic presentation uses the key", false, {}, { label: "N", command: "n" }],
  ])("%s", (_name, veldrane, doors, expected) => {
    expect(exitButtons({ exits: { n: 1 }, doors }, veldrane)[0]).toMatchObject(expected);
  });

  it("lists exits in the game's order and leaves out unknown keys", () => {
    const keys = exitButtons({ exits: { out: 1, d: 2, n: 3, portal: 4, ne: 5 } }, true).map((b) => b.label);
    expect(keys).toEqual(["Norte", "Baixo", "Ne", "Out"]);
  });

  it("shows a dark room without area or exits, and clicking an exit sends its command", () => {
    const el = document.createElement("div");
    document.body.appendChild(el);
    const command = vi.fn();
    const header = new RoomHeader(el, command);
    header.setVisible(true);
    expect(el.hidden).toBe(true);
    header.set({ num: 3002, name: "Praça", area: "Vila", environment: "Cidade", exits: { s: 3006 } });
    expect(el.querySelector(".room-name")!.getAttribute("title")).toBe("Praça (Cidade)");
    expect(el.querySelector(".vnum-chip")!.textContent).toBe("#3002");
    (el.querySelector(".exit") as HTMLButtonElement).click();
    expect(command).toHaveBeenCalledWith("sul");
    header.set({ num: 3008, dark: true, exits: { u: 1 } });
    expect(el.querySelector(".room-name")!.textContent).toBe("Está escuro demais para ver");
    expect([el.querySelectorAll(".exit").length, (el.querySelector(".room-area") as HTMLElement).hidden]).toEqual([0, true]);
  });
});

describe("group panel", () => {
  it("hides a group of the character alone and shows a bar per other member", () => {
    const corner = document.createElement("div");
    const group = new GroupPanel(corner);
    group.setVisible(true);
    group.set({ members: [{ name: "Tester", self: true, hp: 10, maxhp: 10 }] });
    expect(group.el.hidden).toBe(true);
    group.set({ members: [{ name: "Tester", self: true, leader: true }, { name: "Visitante", hp: 20, maxhp: 100, away: true }, { hp: 1 }] });
    const rows = group.el.querySelectorAll(".member");
    expect(rows).toHaveLength(1);
    expect(rows[0].className).toBe("member away low");
    expect((rows[0].querySelector(".member-fill") as HTMLElement).style.width).toBe("20%");
  });

  it.each([
    [{ name: "a", hp: 50, maxhp: 0 }, 0],
    [{ name: "a", hp: 150, maxhp: 100 }, 1],
    [{ name: "a", hp: -5, maxhp: 100 }, 0],
  ])("health fraction of %o is %s", (member, fraction) => {
    expect(healthFraction(member)).toBe(fraction);
  });

  it("tooltips the leader and a member elsewhere", () => {
    const n = (v: number) => v.toLocaleString();
    expect(memberTooltip({ name: "Ana", leader: true, hp: 1200, maxhp: 1500, away: true })).toBe(`Ana (leader): ${n(1200)} / ${n(1500)} hp, elsewhere`);
  });
});
