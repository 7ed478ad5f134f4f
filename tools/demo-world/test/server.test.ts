import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { COMPRESS2, DO, ECHO, GMCP, IAC, type Server, TTYPE, TestClient, WILL, negotiations, startServer } from "./helpers.js";

let server: Server;
const clients: TestClient[] = [];

async function client(options: { mccp?: boolean; gmcp?: boolean } = { gmcp: true }): Promise<TestClient> {
  const c = await TestClient.connect(server.port, options);
  clients.push(c);
  return c;
}

async function player(name: string, password: string, options = { gmcp: true, mccp: false }): Promise<TestClient> {
  const c = await client(options);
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

describe("telnet negotiation", () => {
  it("offers GMCP and MCCP, asks for the terminal type until a name repeats", async () => {
    const c = await client({});
    await c.waitFor("two terminal-type requests", () =>
      c.events.filter((e) => e.kind === "subneg" && e.option === TTYPE).length === 2,
    );
    assert.deepEqual(negotiations(c).slice(0, 3), [`WILL ${GMCP}`, `WILL ${COMPRESS2}`, `DO ${TTYPE}`]);
    const request = c.events.find((e) => e.kind === "subneg" && e.option === TTYPE);
    assert.deepEqual(request, { kind: "subneg", option: TTYPE, body: [1] });
  });

  it("refuses unknown options once and does not answer a second time", async () => {
    const c = await client({});
    await c.waitForText("conhecido?");
    c.send([IAC, WILL, 31, IAC, DO, 3, IAC, WILL, 31]);
    await c.waitFor("the refusals", () => negotiations(c).includes("WONT 3"));
    c.sendLine("");
    await c.waitForText(/conhecido\?.*conhecido\?/s);
    assert.equal(negotiations(c).filter((n) => n === "DONT 31").length, 1);
  });

  it("sends no GMCP to a client that refuses it, and everything once it asks for GMCP", async () => {
    const c = await player("Visitante", "visitante", { gmcp: false, mccp: false });
    c.sendLine("olhar");
    await c.waitForText(/Pedravale[\s\S]*Saídas[\s\S]*Saídas/);
    assert.equal(c.gmcp.length, 0);
    c.askForGmcp();
    await c.waitForGmcp("Room.Info");
    for (const pkg of ["Char.Status", "Char.Vitals", "Char.Items.List", "Veldrane.Who.List"]) await c.waitForGmcp(pkg);
    assert.ok(negotiations(c).includes(`WILL ${GMCP}`));
  });
});

describe("login", () => {
  it("masks the password with ECHO and leaves the prompt open", async () => {
    const c = await client();
    await c.waitForText("conhecido?");
    c.sendLine("Visitante");
    await c.waitForText("Senha: ");
    assert.ok(c.text.endsWith("Senha: "), "nothing follows the password prompt");
    const before = negotiations(c);
    assert.equal(before[before.length - 1], `WILL ${ECHO}`);
    c.sendLine("visitante");
    await c.waitForText("Bem-vindo, Visitante!");
    assert.ok(negotiations(c).includes(`WONT ${ECHO}`));
  });

  const refusals = [
    { name: "a wrong password", user: "Tester", password: "errada" },
    { name: "an unknown character", user: "Ninguem", password: "tester" },
    { name: "another character's password", user: "Tester", password: "visitante" },
  ];
  for (const row of refusals) {
    it(`refuses ${row.name} and asks for the name again`, async () => {
      const c = await client();
      await c.waitForText("conhecido?");
      c.sendLine(row.user);
      await c.waitForText("Senha: ");
      c.sendLine(row.password);
      await c.waitForText("Nome ou senha incorretos.");
      await c.waitForText(/incorretos\.\s*Por qual nome você é conhecido\? $/);
      assert.ok(!c.text.includes("Bem-vindo"));
    });
  }

  it("closes the connection after three refusals", async () => {
    const c = await client();
    for (let i = 0; i < 3; i++) {
      await c.waitForText(new RegExp(`(conhecido\\?[\\s\\S]*){${i + 1}}`));
      c.sendLine("Tester");
      await c.waitForText(new RegExp(`(Senha: [\\s\\S]*){${i + 1}}`));
      c.sendLine("nope");
    }
    await c.waitFor("the connection to close", () => c.closed);
    assert.match(c.text, /Tentativas demais/);
  });
});

describe("MCCP", () => {
  it("compresses everything after the start marker and the client inflates it", async () => {
    const c = await client({ mccp: true, gmcp: true });
    await c.waitFor("compression", () => c.compressed);
    const marker = c.events.find((e) => e.kind === "subneg" && e.option === COMPRESS2);
    assert.deepEqual(marker, { kind: "subneg", option: COMPRESS2, body: [] });
    await c.login("Tester", "tester");
    const status = await c.waitForGmcp("Char.Status");
    assert.equal(status.name, "Tester");
    c.sendLine("flood 200");
    await c.waitForText("Fim da enxurrada: 200 KB.");
    assert.ok(c.raw.length > 200 * 1024, `only ${c.raw.length} characters arrived`);
    c.sendLine("sair");
    await c.waitFor("the end of the session", () => c.closed);
    assert.match(c.text, /Até a próxima!/);
    assert.doesNotMatch(c.text, /inflate error/);
  });
});

describe("a walk through the village", () => {
  it("sends Room.Info with exits and doors, and doors open", async () => {
    const c = await player("Tester", "tester");
    const start = await c.waitForGmcp("Room.Info");
    assert.deepEqual(start, {
      num: 3001, name: "Templo de Pedravale", area: "Vila de Pedravale", environment: "Dentro",
      exits: { s: 3002, u: 3003 }, doors: {}, dark: false,
    });
    const status = await c.waitForGmcp("Char.Status");
    assert.equal(status.level, 105);
    assert.equal(status.remort, 3);
    const admin = await c.waitForGmcp("Veldrane.Admin");
    assert.equal(typeof admin.boot, "number");
    assert.ok(Array.isArray(admin.prayers));

    const steps: { go: string; num: number; doors?: Record<string, string> }[] = [
      { go: "sul", num: 3002, doors: { d: "open" } },
      { go: "l", num: 3004, doors: { e: "closed", n: "open" } },
    ];
    for (const step of steps) {
      const from = c.gmcp.length;
      c.sendLine(step.go);
      const room = await c.waitForGmcp("Room.Info", (d) => d.num === step.num, from);
      if (step.doors) assert.deepEqual(room.doors, step.doors);
    }
    let from = c.text.length;
    c.sendLine("leste");
    await c.waitForText("A porta está fechada.", from);
    from = c.gmcp.length;
    c.sendLine("abrir leste");
    const reopened = await c.waitForGmcp("Room.Info", (d) => d.num === 3004, from);
    assert.equal(reopened.doors.e, "open");
    from = c.gmcp.length;
    c.sendLine("leste");
    await c.waitForGmcp("Room.Info", (d) => d.num === 3005, from);
    const chars = await c.waitForGmcp("Room.Chars", (d) => d.length > 0, from);
    assert.deepEqual(chars[0], { type: "mob", name: "o ferreiro Ulfric", keywords: "ferreiro ulfric", at: 1 });
    const greeting = await c.waitForGmcp("Comm.Channel.Text", (d) => d.channel === "say", from);
    assert.equal(greeting.talker, "o ferreiro Ulfric");
    assert.match(greeting.text, /O ferreiro Ulfric diz, 'Procurando aço/);
  });

  it("reports a dark room as dark until a light is held, and a death trap", async () => {
    const c = await player("Visitante", "visitante");
    const status = await c.waitForGmcp("Char.Status");
    assert.equal(status.level, 10);
    assert.equal(typeof status.exptolevel, "number");
    let from = c.gmcp.length;
    c.sendLine("sul");
    await c.waitForGmcp("Room.Info", (d) => d.num === 3002, from);
    from = c.gmcp.length;
    c.sendLine("baixo");
    assert.deepEqual(await c.waitForGmcp("Room.Info", (d) => d.num === 3008, from), { num: 3008, dark: true });
    from = c.gmcp.length;
    c.sendLine("segurar tocha");
    const lit = await c.waitForGmcp("Room.Info", (d) => d.num === 3008, from);
    assert.equal(lit.name, "Esgotos Escuros");
    assert.equal(lit.dark, false);
    for (const go of ["cima", "sul", "sul", "sul"]) c.sendLine(go);
    await c.waitForGmcp("Room.Info", (d) => d.num === 3015, from);
    from = c.gmcp.length;
    c.sendLine("baixo");
    const trap = await c.waitForGmcp("Room.Info", (d) => d.num === 3016, from);
    assert.equal(trap.deathtrap, true);
    await c.waitForGmcp("Room.Info", (d) => d.num === 3001, from);
    await c.waitForText("Você morreu!");
  });

  it("fights with combat, damage and the end of the fight", async () => {
    const c = await player("Tester", "tester");
    let from = c.gmcp.length;
    c.sendLine("ir 3018");
    await c.waitForGmcp("Room.Info", (d) => d.num === 3018, from);
    from = c.gmcp.length;
    c.sendLine("matar goblin");
    const fight = await c.waitForGmcp("Veldrane.Combat", (d) => d.target !== undefined, from);
    assert.equal(fight.target.name, "um goblin");
    const hit = await c.waitForGmcp("Veldrane.Combat.Damage", (d) => d.to === "target", from);
    assert.ok(hit.amount > 0);
    await c.waitForGmcp("Veldrane.Combat", (d) => d.target === undefined, from);
    await c.waitForText("está morto!");
  });
});

describe("several players", () => {
  it("see each other's says, tells and chat, as text and as channel data", async () => {
    const a = await player("Tester", "tester");
    const b = await player("Visitante", "visitante");
    // Earlier tests may have moved them: meet at the temple.
    const [fromA, fromB] = [a.gmcp.length, b.gmcp.length];
    a.sendLine("recall");
    b.sendLine("recall");
    await a.waitForGmcp("Room.Info", (d) => d.num === 3001, fromA);
    await b.waitForGmcp("Room.Info", (d) => d.num === 3001, fromB);

    let from = b.gmcp.length;
    a.sendLine("dizer olá, tudo bem?");
    const say = await b.waitForGmcp("Comm.Channel.Text", (d) => d.channel === "say" && d.talker !== "&Wo sacerdote Aldo", from);
    assert.equal(say.talker, "Tester");
    await b.waitForText("Tester diz, 'olá, tudo bem?'");
    const data = b.gmcp.find((m) => m.pkg === "Comm.Channel.Text" && (m.data as any).talker === "Tester")!;
    assert.ok(!b.raw.slice(0, data.at).includes("Tester diz"), "channel data precedes its line");
    await a.waitForText("Você diz, 'olá, tudo bem?'");

    from = a.gmcp.length;
    b.sendLine("contar Tester segredo");
    const tell = await a.waitForGmcp("Comm.Channel.Text", (d) => d.channel === "tell", from);
    assert.equal(tell.talker, "Visitante");
    await a.waitForText("Visitante conta a você, 'segredo'");

    from = a.gmcp.length;
    b.sendLine("chat &Rvermelho&n e normal");
    const chat = await a.waitForGmcp("Comm.Channel.Text", (d) => d.channel === "chat", from);
    assert.ok(chat.text.includes("\x1b[0;1;31mvermelho"), "colour codes become ANSI");
    await a.waitForText("[Chat] Visitante: vermelho e normal");

    from = b.gmcp.length;
    a.sendLine("fofocar novidades");
    await b.waitForGmcp("Comm.Channel.Text", (d) => d.channel === "gossip" && d.talker === "Tester", from);

    const who = await a.waitForGmcp("Veldrane.Who.List", (d) => d.players.length >= 2);
    const names = who.players.map((p: { name: string }) => p.name).sort();
    assert.ok(names.includes("Visitante") && names.includes("Tester"));
  });
});

describe("panel data", () => {
  it("sends vitals, stats, items, effects and highlights in the native shapes", async () => {
    const c = await player("Aprendiz", "aprendiz");
    const vitals = await c.waitForGmcp("Char.Vitals");
    assert.deepEqual(Object.keys(vitals).sort(), ["hp", "mana", "maxhp", "maxmana", "maxmoves", "moves"]);
    const stats = await c.waitForGmcp("Char.Stats");
    for (const key of ["str", "stradd", "int", "wis", "dex", "con", "cha", "ac", "hitroll", "damroll", "dammin", "dammax", "weight", "maxweight"]) {
      assert.equal(typeof stats[key], "number", key);
    }
    const inv = await c.waitForGmcp("Char.Items.List", (d) => d.location === "inv");
    const backpack = inv.items.find((i: any) => i.name === "uma mochila de couro");
    assert.deepEqual(backpack.contents.map((i: any) => [i.name, i.count, i.at]), [["um pão", 2, [1, 2]]]);
    const potions = inv.items.find((i: any) => i.type === "POÇÃO");
    assert.equal(potions.count, 2);
    const eq = await c.waitForGmcp("Char.Items.List", (d) => d.location === "eq");
    assert.deepEqual(eq.items.map((i: any) => i.slot).sort(), ["about", "feet", "hold", "neck_1", "wield"]);
    await c.waitForGmcp("Char.Items.List", (d) => d.location === "room");
    let from = c.gmcp.length;
    for (const go of ["recall", "sul", "leste", "nordeste"]) c.sendLine(go);
    const garden = await c.waitForGmcp("Char.Items.List", (d) => d.location === "room" && d.items.length === 2, from);
    assert.deepEqual(garden.items[1], { name: "algo", count: 1, at: [2], unseen: true }, "an invisible item is unseen");
    from = c.text.length;
    c.sendLine("pegar adaga");
    await c.waitForText("Você não vê isso aqui.", from);
    const effects = await c.waitForGmcp("Char.Afflictions.List");
    assert.deepEqual(effects.find((e: any) => e.kind === "bugshield")?.percent, 40);

    c.sendLine("destacar Vitória!");
    const highlight = await c.waitForGmcp("Veldrane.Highlight", (d) => d.text === "Vitória!");
    assert.equal(highlight.kind, "notable");
    await c.waitForText("Vitória!");
    const sent = c.gmcp.find((m) => m.pkg === "Veldrane.Highlight")!;
    assert.ok(!c.raw.slice(0, sent.at).includes("Vitória!"), "the highlight comes before its line");
  });

  it("tells groups, prayers, invisibility and bonus hours to the right players", async () => {
    const admin = await player("Tester", "tester");
    const mortal = await player("Aprendiz", "aprendiz");
    const [fromA, fromM] = [admin.gmcp.length, mortal.gmcp.length];
    admin.sendLine("recall");
    mortal.sendLine("recall");
    await admin.waitForGmcp("Room.Info", (d) => d.num === 3001, fromA);
    await mortal.waitForGmcp("Room.Info", (d) => d.num === 3001, fromM);

    mortal.sendLine("seguir Tester");
    const group = await mortal.waitForGmcp("Veldrane.Group", (d) => d.members.length === 2, fromM);
    assert.deepEqual(
      group.members.map((m: any) => [m.name, m.self, m.leader, m.away]),
      [["Tester", false, true, false], ["Aprendiz", true, false, false]],
    );
    await admin.waitForGmcp("Veldrane.Group", (d) => d.members.length === 2, fromA);

    mortal.sendLine("orar ajuda aqui");
    await admin.waitForGmcp("Veldrane.Admin", (d) => d.prayers.some((p: any) => p.name === "Aprendiz" && p.text === "ajuda aqui"), fromA);

    admin.sendLine("invis 105");
    await admin.waitForGmcp("Veldrane.Admin", (d) => d.invis === 105, fromA);
    const who = await mortal.waitForGmcp("Veldrane.Who.List", (d) => !d.players.some((p: any) => p.name === "Tester"), fromM);
    assert.ok(who.players.some((p: any) => p.name === "Aprendiz"));
    admin.sendLine("invis 0");

    admin.sendLine("bonus exp 2 30");
    assert.deepEqual(await mortal.waitForGmcp("Veldrane.Bonus.Start", () => true, fromM), { type: "exp", multiplier: 2, duration: 1800 });
    admin.sendLine("bonus fim exp");
    assert.deepEqual(await mortal.waitForGmcp("Veldrane.Bonus.End", () => true, fromM), { type: "exp" });
    mortal.sendLine("seguir eu");
    await mortal.waitForGmcp("Veldrane.Group", (d) => d.members.length === 1, fromM);
  });
});

describe("commands", () => {
  // Every command with typical, missing and nonsense arguments: none may fail inside the game.
  const lines = [
    "ajuda", "olhar", "olhar norte", "olhar sacerdote", "olhar mochila", "olhar nada", "examinar tocha",
    "inventario", "eq", "pegar", "pegar tudo", "pegar pao mochila", "largar rosa", "largar pao", "pegar pao",
    "dar", "dar pocao sacerdote", "vestir tocha", "remover tocha", "vestir nada", "abrir", "abrir sul",
    "abrir mochila", "fechar mochila", "destrancar cima", "trancar norte", "beber", "comer pao", "tomar pocao",
    "recitar nada", "matar", "matar sacerdote", "matar Visitante", "fugir", "dizer", "' oi", "contar",
    "contar Ninguem oi", "chat", "quem", "whois Tester", "whois", "pontuacao", "encantamentos",
    "dissipar bless", "dissipar nada", "conjurar", "conjurar armadura", "conjurar pele de pedra", "seguir",
    "seguir eu", "grupo", "orar", "ausente", "ausente", "destacar", "cores", "charset", "charset latin9",
    "flood 0", "flood x", "recall", "n", "s", "nordeste", "dentro", "xyzzy", "ir 9999", "ir 3019", "dentro",
    "restaurar", "invis", "invis", "invis 999", "sembriga", "syslog", "syslog completo", "espiar Visitante",
    "espiar", "possuir nada", "retornar", "atender", "atender Ninguem", "bonus", "bonus gold 3 10",
    "bonus fim gold", "bonus fim nada", "redit 3001", "redit save 30", "hedit save", "recall",
  ];
  for (const name of ["Tester", "Visitante"]) {
    it(`run for ${name} without an internal error`, async () => {
      const c = await player(name, name.toLowerCase());
      for (const line of lines) c.sendLine(line);
      c.sendLine("dizer fim dos comandos");
      await c.waitForText("Você diz, 'fim dos comandos'");
      assert.doesNotMatch(c.text, /Algo deu errado/);
    });
  }
});

describe("text", () => {
  it("doubles IAC both ways: a typed ÿ arrives and is said back", async () => {
    const c = await player("Visitante", "visitante");
    const from = c.text.length;
    c.send(Buffer.from([...Buffer.from("dizer ", "latin1"), IAC, IAC, 13, 10]));
    await c.waitForText("Você diz, 'ÿ'", from);
  });

  it("switches a connection to UTF-8", async () => {
    const c = await player("Visitante", "visitante");
    const from = c.raw.length;
    c.sendLine("charset utf8");
    await c.waitFor("UTF-8 text", () => c.raw.includes(Buffer.from("ação", "utf8").toString("latin1"), from));
    c.send(Buffer.from("dizer coração\r\n", "utf8"));
    await c.waitFor("the say in UTF-8", () => c.raw.includes(Buffer.from("'coração'", "utf8").toString("latin1"), from));
  });

  it("sends a screen clear and a bell on request", async () => {
    const c = await player("Visitante", "visitante");
    const from = c.raw.length;
    c.sendLine("limpar");
    c.sendLine("bip");
    await c.waitFor("clear and bell", () => c.raw.includes("\x1b[2J", from) && c.raw.includes("\x07", from));
  });

  it("drops the connection on cair, and the character resumes where it was", async () => {
    const c = await player("Visitante", "visitante");
    const from = c.gmcp.length;
    c.sendLine("recall");
    c.sendLine("sul");
    await c.waitForGmcp("Room.Info", (d) => d.num === 3002, from);
    c.sendLine("cair");
    await c.waitFor("the drop", () => c.closed);
    const again = await player("Visitante", "visitante");
    const room = await again.waitForGmcp("Room.Info");
    assert.equal(room.num, 3002);
  });
});
