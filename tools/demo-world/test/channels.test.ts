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

describe("channels", () => {
  it("send every channel the chat pane tells apart as channel data with colours", async () => {
    const imm = await player("Tester", "tester");
    const mortal = await player("Visitante", "visitante");
    const [fromI, fromM] = [imm.gmcp.length, mortal.gmcp.length];
    imm.sendLine("recall");
    mortal.sendLine("recall");
    await imm.waitForGmcp("Room.Info", (d) => d.num === 3001, fromI);
    await mortal.waitForGmcp("Room.Info", (d) => d.num === 3001, fromM);
    mortal.sendLine("seguir Tester");
    await mortal.waitForGmcp("Veldrane.Group", (d) => d.members.length === 2, fromM);

    // [who speaks, the command, the channel the immortal receives, the text it reads]
    const rows: [TestClient, string, string, string][] = [
      [mortal, "gtell vamos", "group", "[Grupo] Visitante: vamos"],
      [mortal, "gemote acena", "gemote", "[Grupo] Visitante acena"],
      [imm, "cla reunião & festa", "clan", "[Clã] Você: reunião & festa"],
      [mortal, "gritar socorro", "shout", "Visitante grita, 'socorro'"],
      [mortal, "parabens pelo nível", "grats", "[Parabéns] Visitante: pelo nível"],
      [mortal, "leilao uma espada", "auction", "[Leilão] Visitante: uma espada"],
      [mortal, "prece ajuda", "pray", "Visitante ora, 'ajuda'"],
      [imm, "wiznet teste", "wiznet", "[Wiznet] Tester: teste"],
    ];
    for (const [who, command, channel, text] of rows) {
      const from = imm.gmcp.length;
      who.sendLine(command);
      const data = await imm.waitForGmcp("Comm.Channel.Text", (d) => d.channel === channel, from);
      assert.match(data.text, /\x1b\[[0-9;]+m/, `${channel} carries colours`);
      assert.equal(data.text.replace(/\x1b\[[0-9;]*m/g, ""), text, channel);
    }
  });

  it("keeps the immortals' channel from mortals", async () => {
    const mortal = await player("Aprendiz", "aprendiz");
    const from = mortal.text.length;
    mortal.sendLine("wiznet oi");
    await mortal.waitForText("Como?", from);
  });
});
