// @vitest-environment happy-dom
import { expect, it } from "vitest";
import { Bridge, setTitle, useBridge } from "./index";
import type { OutgoingMessage, Transport } from "./wire";

it("titles a browser tab from the page itself, without a window call the core would refuse", async () => {
  const sent: OutgoingMessage[] = [];
  const transport: Transport = { knownLabel: null, send: (m) => void sent.push(m) };
  useBridge(new Bridge(transport));
  await expect(setTitle("Veldrane Client - Demo")).resolves.toBeNull();
  expect(document.title).toBe("Veldrane Client - Demo");
  expect(sent).toEqual([]);
});
