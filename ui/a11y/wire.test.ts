// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { badgeName, moveRegion } from "./wire";

describe("F6 between the parts of the window", () => {
  it("goes from the command line to the status bar's first visible control and back", () => {
    document.body.innerHTML = `
      <div id="command" contenteditable="true"></div>
      <aside id="sidebar" hidden><button id="side">x</button></aside>
      <footer id="status-bar"><button id="gone" hidden>u</button><select id="world"></select><button id="connect">Connect</button></footer>`;
    const focused = () => document.activeElement?.id;
    (document.getElementById("command") as HTMLElement).focus();
    expect(moveRegion(document, 1)).toBe(true);
    expect(focused()).toBe("world");
    expect(moveRegion(document, 1)).toBe(true);
    expect(focused()).toBe("command");
    expect(moveRegion(document, -1)).toBe(true);
    expect(focused()).toBe("world");
    document.getElementById("sidebar")!.hidden = false;
    expect(moveRegion(document, -1)).toBe(true);
    expect(focused()).toBe("side");
  });
});

describe("badgeName", () => {
  it.each([
    ["MCCP", "MCCP: the connection is compressed"],
    ["GMCP", "GMCP: the game sends its data"],
    ["Other", "Other"],
  ])("%s", (label, name) => expect(badgeName(label)).toBe(name));
});
