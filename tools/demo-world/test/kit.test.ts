import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Server, TestClient, startServer } from "./helpers.js";

let server: Server;
const clients: TestClient[] = [];

async function player(name: string, password: string): Promise<TestClient> {
  const c = await TestClient.connect(server.port, { gmcp: true, mccp: false });
  clients.push(c);
  await c.login(name, password);
  return c;
}

before(async () => {
  server = await startServer(["--round-ms", "100", "--tick-ms", "60000"]);
});

after(async () => {
  for (const c of clients) c.close();
  await server.stop();
});

describe("the newcomer's kit", () => {
  it("lists containers open, closed, locked and nested, and worn items in several slots", async () => {
    const c = await player("Visitante", "visitante");
    const inv = await c.waitForGmcp("Char.Items.List", (d) => d.location === "inv");
    const byName = (name: string) => inv.items.find((i: any) => i.name === name);
    const pouch = byName("uma bolsa de veludo");
    const herbs = pouch.contents.find((i: any) => i.name === "um saquinho de ervas");
    assert.deepEqual(herbs.contents.map((i: any) => [i.name, i.count]), [["um ramo de hortelã", 2]], "nested container");
    assert.equal(byName("um estojo de couro").closed, true);
    assert.equal(byName("um estojo de couro").contents, undefined, "a closed container hides its contents");
    assert.deepEqual([byName("uma caixinha de ferro").closed, byName("uma caixinha de ferro").locked], [true, true]);
    const types = new Set(inv.items.map((i: any) => i.type));
    for (const type of ["CONTAINER", "LUZ", "POÇÃO", "NOTA", "CONT. LIQUIDO"]) assert.ok(types.has(type), type);
    const eq = await c.waitForGmcp("Char.Items.List", (d) => d.location === "eq");
    assert.deepEqual(eq.items.map((i: any) => i.slot).sort(), ["about", "feet", "hold", "neck_1", "wield"]);
  });

  it("moves an item between inventory and equipment with wear and remove, and gets rid of it", async () => {
    const c = await player("Aprendiz", "aprendiz");
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "eq");
    let from = c.gmcp.length;
    c.sendLine("remover colar");
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "eq" && !d.items.some((i: any) => i.slot === "neck_1"), from);
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "inv" && d.items.some((i: any) => i.name === "um colar de contas"), from);
    from = c.gmcp.length;
    c.sendLine("wear colar");
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "eq" && d.items.some((i: any) => i.slot === "neck_1"), from);
    from = c.gmcp.length;
    c.sendLine("junk bilhete certeza!");
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "inv" && !d.items.some((i: any) => i.name === "um bilhete amassado"), from);
    c.sendLine("donate cantil");
    await c.waitForText("Você doa um cantil.");
  });

  it("has a training dummy that lasts several rounds, its health falling", async () => {
    const c = await player("Tester", "tester");
    await c.waitForGmcp("Room.Info");
    const from = c.gmcp.length;
    c.sendLine("sul");
    c.sendLine("matar boneco");
    const first = await c.waitForGmcp("Veldrane.Combat", (d) => d.target?.name === "um boneco de treino", from);
    const later = await c.waitForGmcp("Veldrane.Combat", (d) => typeof d.target?.hp === "number" && d.target.hp < first.target.hp, from);
    assert.ok(later.target.hp > 0, "still standing after a round");
    c.sendLine("fugir");
  });
});
