// The game's commands. Players type Portuguese words; the English verbs that the client's item
// menus send (wear, wield, examine, drop, ...) are accepted too. A command is found by its
// exact name first, then by the first name in table order that starts with what was typed.

import { BELL, CLEAR_SCREEN, stripCodes } from "./colour.js";
import { parseCharset } from "./charset.js";
import { type Dir, DIRECTIONS, direction, directionOf } from "./directions.js";
import type { Game } from "./game.js";
import { whoList } from "./gmcp.js";
import type { Affect, Player } from "./player.js";
import { type Item, capitalise, fold } from "./world.js";
import { floodText } from "./flood.js";
import { START_ROOM, agree, theDoor } from "./world-data.js";
import { ADMIN_COMMANDS } from "./admin-commands.js";
import { CHANNEL_COMMANDS } from "./channels.js";
import { KIT_COMMANDS } from "./kit-commands.js";
import { type Command, findMob, findPlayerHere, pick, words } from "./targets.js";

/** A flood bigger than this is refused: it only exists to measure a client's throughput. */
export const MAX_FLOOD_KB = 100 * 1024;

/** The spells any character may cast on itself, by the Portuguese name typed. */
const SPELLS: Record<string, { mana: number; affect: Affect }> = {
  armadura: { mana: 10, affect: { name: "armor", hours: 4, modifier: -10, apply: "ARMADURA", desc: "Uma armadura mágica o protege." } },
  bencao: { mana: 10, affect: { name: "bless", hours: 2, modifier: 2, apply: "HITROLL", desc: "Você se sente abençoado." } },
  santuario: { mana: 40, affect: { name: "sanctuary", hours: 1, desc: "Uma aura branca reduz o dano que você sofre." } },
  "pele de pedra": { mana: 25, affect: { name: "stoneskin", kind: "stoneskin", count: 5, desc: "Sua pele é dura como pedra." } },
  "escudo de fogo": { mana: 30, affect: { name: "fireshield", hours: 2, desc: "Chamas dançam ao seu redor." } },
  voar: { mana: 15, affect: { name: "fly", hours: 3, desc: "Seus pés não tocam o chão." } },
};

function doorDir(p: Player, word: string): Dir | undefined {
  const d = directionOf(word);
  if (d) return d.key;
  const doors = p.room.def.doors ?? {};
  for (const [dir, door] of Object.entries(doors)) {
    if (door && fold(door.name).startsWith(fold(word))) return dir as Dir;
  }
  return undefined;
}

const take = (list: Item[], item: Item) => list.splice(list.indexOf(item), 1);

function describeItem(p: Player, item: Item): void {
  let text = `&W${capitalise(item.name)}&n\r\n&w${item.def.desc}&n\r\n`;
  const id = item.def.id;
  if (!id) text += "&KVocê não sabe nada sobre este item.&n\r\n";
  else {
    text += `&wTipo: ${item.def.type}. Nível ${id.level ?? 0}${id.remort ? `, remort ${id.remort}` : ""}. Peso ${id.weight ?? 0} kg.&n\r\n`;
    if (id.damage) text += `&wDano: ${id.damage.dice}d${id.damage.sides} (média ${id.damage.avg}).&n\r\n`;
    if (id.ac) text += `&wArmadura: ${id.ac}.&n\r\n`;
  }
  if (item.isContainer) {
    if (item.closed) text += "&wEstá fechado.&n\r\n";
    else if (item.contents.length === 0) text += "&wEstá vazio.&n\r\n";
    else text += `&wContém:&n\r\n${item.contents.map((i) => `  &y${i.name}&n\r\n`).join("")}`;
  }
  p.send(text);
}

function look(game: Game, p: Player, args: string): void {
  const [target] = words(args);
  if (!target) return game.showRoom(p);
  if (!p.canSee()) return p.send("&KEstá escuro demais para ver.&n\r\n");
  const dir = directionOf(target);
  if (dir) {
    const to = p.room.exit(dir.key);
    if (!to) return p.send("&wNada de especial nessa direção.&n\r\n");
    const door = p.room.doorState(dir.key);
    const def = p.room.def.doors?.[dir.key];
    if (def && (door === "closed" || door === "locked")) return p.send(`&w${capitalise(theDoor(def))} está ${agree(def, "fechado")}.&n\r\n`);
    return p.send(`&wVocê vê ${to.def.name} ${dir.towards.replace("para ", "a ")}.&n\r\n`);
  }
  const mob = findMob(p, target);
  if (mob) {
    const health = mob.hp >= mob.def.maxhp ? "está em perfeita saúde" : "está ferido";
    return p.send(`&w${mob.def.desc}&n\r\n&w${capitalise(mob.name)} ${health}.&n\r\n`);
  }
  const other = findPlayerHere(game, p, target);
  if (other) return p.send(`&w${stripCodes(other.fullname)}, ${other.record.race} ${other.record.class}.&n\r\n`);
  const item = pick([...p.visibleRoomItems(), ...p.inventory, ...p.equipment.values()], target);
  if (item) return describeItem(p, item);
  p.send("&wVocê não vê isso aqui.&n\r\n");
}

function inventory(_game: Game, p: Player): void {
  if (p.inventory.length === 0) return p.send("&wVocê não está carregando nada.&n\r\n");
  p.send(`&wVocê está carregando:&n\r\n${p.inventory.map((i) => `  &y${i.name}&n\r\n`).join("")}`);
}

function equipment(_game: Game, p: Player): void {
  if (p.equipment.size === 0) return p.send("&wVocê não está usando nada.&n\r\n");
  const rows = [...p.equipment.entries()].map(([slot, i]) => `  &K<${slot}>&n &y${i.name}&n\r\n`);
  p.send(`&wVocê está usando:&n\r\n${rows.join("")}`);
}

function get(game: Game, p: Player, args: string): void {
  const [what, from] = words(args);
  if (!what) return p.send("&wPegar o quê?&n\r\n");
  if (!p.canSee()) return p.send("&KEstá escuro demais para ver.&n\r\n");
  let source = p.room.items;
  const visible = (i: Item) => p.canSeeItem(i);
  let container: Item | undefined;
  if (from) {
    container = pick([...p.inventory, ...p.visibleRoomItems()], from);
    if (!container?.isContainer) return p.send("&wVocê não vê esse recipiente.&n\r\n");
    if (container.closed) return p.send(`&w${capitalise(container.name)} está fechado.&n\r\n`);
    source = container.contents;
  }
  const all = what === "tudo" || what === "all" || what.startsWith("all.") || what.startsWith("tudo.");
  const key = what.includes(".") && all ? what.slice(what.indexOf(".") + 1) : "";
  const seen = source.filter(visible);
  const chosen = all ? seen.filter((i) => !i.def.fixed && (!key || i.matches(key))) : [pick(seen, what)].filter((i): i is Item => !!i);
  if (chosen.length === 0) return p.send("&wVocê não vê isso aqui.&n\r\n");
  for (const item of chosen) {
    if (item.def.fixed) {
      p.send(`&wVocê não consegue carregar ${item.name}.&n\r\n`);
      continue;
    }
    take(source, item);
    if (item.def.gold) {
      p.gold += item.def.gold;
      p.send(`&YVocê pega ${item.def.gold} moedas de ouro.&n\r\n`);
      p.mark("status");
    } else {
      p.inventory.push(item);
      p.send(`&wVocê pega ${item.name}${container ? ` de ${container.name}` : ""}.&n\r\n`);
    }
    p.room.tell(`&w${p.name} pega ${item.name}.&n\r\n`, p);
  }
  p.mark("inv", "stats");
  p.room.touched();
}

function drop(game: Game, p: Player, args: string): void {
  const [what] = words(args);
  const item = what ? pick(p.inventory, what) : undefined;
  if (!item) return p.send("&wVocê não tem isso.&n\r\n");
  take(p.inventory, item);
  game.world.putItem(p.room, item);
  p.send(`&wVocê larga ${item.name}.&n\r\n`);
  p.room.tell(`&w${p.name} larga ${item.name}.&n\r\n`, p);
  p.mark("inv", "stats");
}

function give(game: Game, p: Player, args: string): void {
  const [what, whom] = words(args);
  if (!what || !whom) return p.send("&wDar o quê a quem?&n\r\n");
  const item = pick(p.inventory, what);
  if (!item) return p.send("&wVocê não tem isso.&n\r\n");
  const other = findPlayerHere(game, p, whom);
  if (other) {
    take(p.inventory, item);
    other.inventory.push(item);
    p.send(`&wVocê dá ${item.name} a ${other.name}.&n\r\n`);
    other.send(`&w${p.name} dá ${item.name} a você.&n\r\n`);
    p.mark("inv", "stats");
    other.mark("inv", "stats");
    return;
  }
  const mob = findMob(p, whom);
  if (!mob) return p.send("&wNão há ninguém assim aqui.&n\r\n");
  take(p.inventory, item);
  p.send(`&wVocê dá ${item.name} a ${mob.name}.&n\r\n`);
  p.mark("inv", "stats");
  game.mobSay(mob, item.def.heals ? "Obrigado! Vou guardar para mais tarde." : "Hmm, o que vou fazer com isto?");
}

function wear(game: Game, p: Player, args: string): void {
  const [what] = words(args);
  const item = what ? pick(p.inventory, what) : undefined;
  if (!item) return p.send("&wVocê não tem isso.&n\r\n");
  const slot = item.def.slot;
  if (!slot) return p.send(`&wVocê não pode usar ${item.name}.&n\r\n`);
  const need = item.def.id;
  if (need && ((need.level ?? 0) > p.level || (need.remort ?? 0) > p.remort)) {
    return p.send(`&RVocê ainda não tem poder para usar ${item.name}.&n\r\n`);
  }
  const old = p.equipment.get(slot);
  if (old) {
    p.equipment.delete(slot);
    p.inventory.push(old);
    p.send(`&wVocê para de usar ${old.name}.&n\r\n`);
  }
  take(p.inventory, item);
  p.equipment.set(slot, item);
  p.send(`&wVocê passa a usar ${item.name}.&n\r\n`);
  p.mark("inv", "eq", "stats");
  if (slot === "light" && p.room.def.dark) {
    p.sendRoomInfo();
    game.showRoom(p);
    p.mark("roomChars", "roomItems");
  }
}

function remove(game: Game, p: Player, args: string): void {
  const [what] = words(args);
  const item = what ? pick(p.equipment.values(), what) : undefined;
  if (!item) return p.send("&wVocê não está usando isso.&n\r\n");
  p.equipment.delete(item.def.slot!);
  p.inventory.push(item);
  p.send(`&wVocê para de usar ${item.name}.&n\r\n`);
  p.mark("inv", "eq", "stats");
  if (item.def.slot === "light" && p.room.def.dark) {
    p.sendRoomInfo();
    game.showRoom(p);
    p.mark("roomChars", "roomItems");
  }
}

function doorCommand(verb: "abrir" | "fechar" | "destrancar" | "trancar") {
  return (game: Game, p: Player, args: string): void => {
    const [what] = words(args);
    if (!what) return p.send(`&w${capitalise(verb)} o quê?&n\r\n`);
    const container = pick([...p.inventory, ...p.visibleRoomItems()], what);
    if (container?.isContainer && !directionOf(what)) {
      if (verb === "abrir") container.closed = false;
      if (verb === "fechar") container.closed = true;
      p.send(`&wVocê ${verb === "abrir" ? "abre" : verb === "fechar" ? "fecha" : "mexe em"} ${container.name}.&n\r\n`);
      p.mark("inv");
      p.room.touched();
      return;
    }
    const dir = doorDir(p, what);
    const door = dir ? p.room.def.doors?.[dir] : undefined;
    if (!dir || !door) return p.send("&wNão há nada assim para " + verb + " aqui.&n\r\n");
    const state = game.world.doorState(door.id);
    const hasKey = door.key !== undefined && (p.immortal || p.inventory.some((i) => i.def.vnum === door.key));
    const the = theDoor(door);
    const The = capitalise(the);
    const outcome: Record<string, [boolean, string, string]> = {
      abrir: [state === "closed", "open", state === "locked" ? `${The} está ${agree(door, "trancado")}.` : `${The} já está ${agree(door, "aberto")}.`],
      fechar: [state === "open", "closed", `${The} já está ${agree(door, "fechado")}.`],
      destrancar: [state === "locked" && hasKey, "closed", state === "locked" ? "Você não tem a chave." : `${The} não está ${agree(door, "trancado")}.`],
      trancar: [state === "closed" && hasKey, "locked", state === "closed" ? "Você não tem a chave." : `Feche ${the} primeiro.`],
    };
    const [ok, next, refusal] = outcome[verb];
    if (!ok) return p.send(`&w${refusal}&n\r\n`);
    game.world.setDoorState(door.id, next as "open" | "closed" | "locked");
    const done = { abrir: "abre", fechar: "fecha", destrancar: "destranca", trancar: "tranca" }[verb];
    p.send(`&wVocê ${done} ${the} (${direction(dir).word}).&n\r\n`);
    p.room.tell(`&w${p.name} ${done} ${the}.&n\r\n`, p);
    p.room.exit(dir)?.tell(`&w${The} se mexe.&n\r\n`);
  };
}

function consume(verb: string) {
  return (game: Game, p: Player, args: string): void => {
    const [what] = words(args);
    const item = what ? pick([...p.inventory, ...p.visibleRoomItems().filter((i) => i.def.type === "FONTE")], what) : undefined;
    if (!item) return p.send("&wVocê não tem isso.&n\r\n");
    if (item.def.type === "PERGAMINHO") {
      take(p.inventory, item);
      p.mark("inv");
      p.send(`&wVocê recita ${item.name}, que se desfaz em cinzas.&n\r\n`);
      if (p.fighting) game.stopFight(p);
      game.placeIn(p, game.world.room(START_ROOM), `&w${p.name} aparece num clarão de luz.&n\r\n`);
      return;
    }
    if (!item.def.heals) return p.send(`&wVocê não consegue ${verb} ${item.name}.&n\r\n`);
    if (item.def.type !== "FONTE") {
      take(p.inventory, item);
      p.mark("inv", "stats");
    }
    p.send(`&wVocê consome ${item.name}.&n\r\n`);
    if (item.def.type === "POÇÃO" && p.affects.some((a) => a.name === "poison")) {
      p.affects = p.affects.filter((a) => a.name !== "poison");
      p.send("&GO veneno deixa o seu corpo.&n\r\n");
      p.mark("affects");
    }
    game.heal(p, item.def.heals);
  };
}

function kill(game: Game, p: Player, args: string): void {
  const [what] = words(args);
  if (!what) return p.send("&wMatar quem?&n\r\n");
  if (p.fighting) return p.send("&wVocê já está lutando!&n\r\n");
  const mob = findMob(p, what);
  if (!mob) {
    if (findPlayerHere(game, p, what)) return p.send("&wEste é um mundo pacífico: nada de matar outros jogadores.&n\r\n");
    return p.send("&wNão há ninguém assim aqui.&n\r\n");
  }
  if (mob.def.protected) return p.send(`&w${capitalise(mob.name)} está sob a proteção dos deuses.&n\r\n`);
  game.startFight(p, mob);
}

function flee(game: Game, p: Player): void {
  if (!p.fighting) return p.send("&wVocê não está lutando.&n\r\n");
  const open = DIRECTIONS.filter((d) => p.room.exit(d.key) && !["closed", "locked"].includes(p.room.doorState(d.key) ?? ""));
  game.stopFight(p);
  if (open.length === 0) return p.send("&wNão há para onde fugir!&n\r\n");
  p.send("&YVocê foge em pânico!&n\r\n");
  game.move(p, open[Math.floor(Math.random() * open.length)].key);
}

function recall(game: Game, p: Player): void {
  if (p.fighting) return p.send("&RVocê não consegue se concentrar no meio da luta!&n\r\n");
  p.send("&wVocê fecha os olhos e ora pelo retorno ao templo.&n\r\n");
  p.room.tell(`&w${p.name} desaparece.&n\r\n`, p);
  game.placeIn(p, game.world.room(START_ROOM), `&w${p.name} aparece no meio do templo.&n\r\n`);
}

function who(game: Game, p: Player): void {
  const list = whoList(p).players;
  let text = "&W Jogadores online&n\r\n&K-----------------&n\r\n";
  for (const o of game.online().filter((o) => game.canSeePlayer(p, o))) {
    const tag = o.immortal ? "&Y[ Imortal ]" : `&w[${String(o.level).padStart(3)} ${o.record.class.slice(0, 3)}]`;
    text += `${tag}&n ${o.record.pretitle ? o.record.pretitle + " " : ""}&W${o.name}&n ${o.record.title ?? ""}&n${o.afk ? " &Y[AFK]" : ""}&n\r\n`;
  }
  text += `&w${list.length} jogador${list.length === 1 ? "" : "es"} visíve${list.length === 1 ? "l" : "is"}.&n\r\n`;
  p.send(text);
  p.mark("who");
}

function whois(game: Game, p: Player, args: string): void {
  const [name] = words(args);
  const o = name ? game.findOnline(name) : undefined;
  if (!o || !game.canSeePlayer(p, o)) return p.send("&wNinguém com esse nome está online.&n\r\n");
  p.send(`&W${stripCodes(o.fullname)}&n\r\n&w${o.record.race} ${o.record.class}, nível ${o.level}, remort ${o.remort}.&n\r\n`);
}

function score(_game: Game, p: Player): void {
  const s = p.stats();
  p.send(
    `&WVocê é ${stripCodes(p.fullname)}.&n\r\n` +
      `&wNível ${p.level}, remort ${p.remort}, ${p.exp} pontos de experiência.&n\r\n` +
      `&wVida ${p.hp}/${p.maxhp}, mana ${p.mana}/${p.maxmana}, movimento ${p.moves}/${p.maxmoves}.&n\r\n` +
      `&wFOR ${s.str}/${s.stradd} INT ${s.int} SAB ${s.wis} DES ${s.dex} CON ${s.con} CAR ${s.cha}. Armadura ${s.ac}.&n\r\n` +
      `&YOuro ${p.gold}, banco ${p.bank}.&n\r\n`,
  );
  p.mark("status", "stats", "vitals");
}

function affects(_game: Game, p: Player): void {
  if (p.affects.length === 0) return p.send("&wVocê não está sob efeito de nada.&n\r\n");
  const rows = p.affects.map((a) => {
    const time = a.hours !== undefined ? `${a.hours}h` : a.kind ? `${a.count ?? a.percent ?? ""}` : "permanente";
    return `  &${a.harmful ? "R" : "C"}${a.name}&n &K(${time})&n\r\n`;
  });
  p.send(`&wVocê está sob efeito de:&n\r\n${rows.join("")}`);
  p.mark("affects");
}

function dispel(_game: Game, p: Player, args: string): void {
  const name = fold(args.trim());
  const a = p.affects.find((x) => fold(x.name) === name);
  if (!a) return p.send("&wVocê não está sob esse efeito.&n\r\n");
  if (!a.dispel) return p.send(`&wVocê não consegue dissipar ${a.name}.&n\r\n`);
  p.affects = p.affects.filter((x) => x !== a);
  p.send(`&wVocê dissipa ${a.name}.&n\r\n`);
  p.mark("affects", "stats");
}

function cast(_game: Game, p: Player, args: string): void {
  const name = fold(args.trim().replace(/^'|'$/g, ""));
  const spell = SPELLS[name];
  if (!spell) return p.send(`&wMagias conhecidas: ${Object.keys(SPELLS).join(", ")}.&n\r\n`);
  if (p.mana < spell.mana) return p.send("&wVocê não tem mana suficiente.&n\r\n");
  p.setVitals({ mana: p.mana - spell.mana });
  p.affects = p.affects.filter((a) => a.name !== spell.affect.name);
  p.affects.push({ ...spell.affect, dispel: true });
  p.send(`&CVocê conjura ${name}.&n\r\n`);
  p.mark("affects", "stats");
}

function follow(game: Game, p: Player, args: string): void {
  const [name] = words(args);
  if (!name || fold(name) === "eu" || fold(name) === fold(p.name)) {
    if (!p.following) return p.send("&wVocê não está seguindo ninguém.&n\r\n");
    p.send(`&wVocê para de seguir ${p.following.name}.&n\r\n`);
    p.following.send(`&w${p.name} para de seguir você.&n\r\n`);
    return game.unfollow(p);
  }
  const leader = findPlayerHere(game, p, name);
  if (!leader) return p.send("&wNão há ninguém assim aqui.&n\r\n");
  if (leader.following === p) return p.send(`&w${leader.name} já segue você.&n\r\n`);
  game.follow(p, leader);
  p.send(`&wVocê passa a seguir ${leader.name}.&n\r\n`);
  leader.send(`&w${p.name} passa a seguir você.&n\r\n`);
}

function group(game: Game, p: Player): void {
  const members = game.groupOf(p);
  if (members.length < 2) return p.send("&wVocê não está em um grupo.&n\r\n");
  const rows = members.map((m, i) => `  &W${m.name}&n${i === 0 ? " &Y(líder)&n" : ""} &R${m.hp}&w/&r${m.maxhp}&n\r\n`);
  p.send(`&wSeu grupo:&n\r\n${rows.join("")}`);
  p.mark("group");
}

function channelCommand(channel: "say" | "chat" | "gossip") {
  return (game: Game, p: Player, args: string): void => {
    const message = args.trim();
    if (!message) return p.send("&wDizer o quê?&n\r\n");
    if (channel === "say") game.say(p, message);
    else game.broadcast(p, channel, message);
  };
}

function tell(game: Game, p: Player, args: string): void {
  const m = /^\s*(\S+)\s+(.+)$/.exec(args);
  if (!m) return p.send("&wContar o quê a quem?&n\r\n");
  const target = game.findOnline(m[1]);
  if (!target || !game.canSeePlayer(p, target)) return p.send("&wNinguém com esse nome está online.&n\r\n");
  game.tell(p, target, m[2].trim());
}

function help(_game: Game, p: Player): void {
  const rows = COMMANDS.filter((c) => !c.immortal || p.immortal).map((c) => `  &C${c.names[0].padEnd(14)}&n &w${c.help}&n\r\n`);
  p.send(
    "&WComandos do mundo de demonstração&n\r\n" +
      "  &Cnorte sul leste oeste cima baixo&n (n s e/l w/o u/c d/b), nordeste noroeste sudeste sudoeste, dentro fora\r\n" +
      rows.join(""),
  );
}

async function flood(_game: Game, p: Player, args: string): Promise<void> {
  const kb = Number(words(args)[0] ?? 64);
  if (!Number.isInteger(kb) || kb < 1 || kb > MAX_FLOOD_KB) {
    return p.send(`&wUso: flood <kilobytes>, de 1 a ${MAX_FLOOD_KB}.&n\r\n`);
  }
  p.sendWithoutPrompt(`&GEnxurrada de ${kb} KB:&n\r\n`);
  let left = kb * 1024;
  let line = 0;
  while (left > 0 && p.link) {
    const chunk = floodText(Math.min(left, 64 * 1024), line);
    line = chunk.nextLine;
    left -= chunk.bytes;
    await p.link.sendTextPaced(chunk.text);
  }
  p.send(`&GFim da enxurrada: ${kb} KB.&n\r\n`);
}

export const COMMANDS: Command[] = [
  { names: ["olhar", "look", "ol"], help: "olhar [alvo|direção]: descreve a sala ou algo nela", run: look },
  { names: ["examinar", "examine"], help: "examinar <item>: detalhes de um item", run: look },
  { names: ["inventario", "inventário", "inv", "i"], help: "o que você carrega", run: inventory },
  { names: ["equipamento", "eq"], help: "o que você está usando", run: equipment },
  { names: ["pegar", "get", "take"], help: "pegar <item|tudo> [recipiente]", run: get },
  { names: ["largar", "drop"], help: "largar <item>", run: drop },
  { names: ["dar", "give"], help: "dar <item> <alguém>", run: give },
  { names: ["vestir", "wear", "empunhar", "wield", "segurar", "hold"], help: "vestir <item>: usar um item", run: wear },
  { names: ["remover", "remove"], help: "remover <item>", run: remove },
  { names: ["abrir", "open"], help: "abrir <direção|porta|recipiente>", run: doorCommand("abrir") },
  { names: ["fechar", "close"], help: "fechar <direção|porta|recipiente>", run: doorCommand("fechar") },
  { names: ["destrancar", "unlock"], help: "destrancar <direção> (precisa da chave)", run: doorCommand("destrancar") },
  { names: ["trancar", "lock"], help: "trancar <direção> (precisa da chave)", run: doorCommand("trancar") },
  { names: ["beber", "drink"], help: "beber <item|fonte>", run: consume("beber") },
  { names: ["comer", "eat"], help: "comer <item>", run: consume("comer") },
  { names: ["tomar", "quaff"], help: "tomar <poção>", run: consume("tomar") },
  { names: ["recitar", "recite"], help: "recitar <pergaminho>", run: consume("recitar") },
  { names: ["matar", "kill"], help: "matar <criatura>: começa uma luta", run: kill },
  { names: ["recall", "lembrar"], help: "volta ao templo de Pedravale", run: recall },
  { names: ["fugir", "flee"], help: "foge da luta por uma saída ao acaso", run: flee },
  { names: ["dizer", "say"], help: "dizer <mensagem> (ou ' <mensagem>): fala na sala", run: channelCommand("say") },
  { names: ["contar", "tell"], help: "contar <jogador> <mensagem>: mensagem privada", run: tell },
  { names: ["chat"], help: "chat <mensagem>: canal de todos (aceita códigos de cor &&r, &&G...)", run: channelCommand("chat") },
  { names: ["fofocar", "gossip"], help: "fofocar <mensagem>: canal de fofoca", run: channelCommand("gossip") },
  { names: ["quem", "who"], help: "quem está online", run: who },
  { names: ["whois"], help: "whois <jogador>", run: whois },
  { names: ["pontuacao", "pontuação", "score"], help: "sua ficha", run: score },
  { names: ["encantamentos", "afetos", "affects"], help: "efeitos ativos", run: affects },
  { names: ["dissipar"], help: "dissipar <efeito>", run: dispel },
  { names: ["conjurar", "cast"], help: "conjurar <magia>: armadura, bencao, santuario, pele de pedra, escudo de fogo, voar", run: cast },
  { names: ["seguir", "follow"], help: "seguir <jogador> (seguir eu: parar); forma um grupo", run: follow },
  { names: ["grupo", "group"], help: "mostra o seu grupo", run: group },
  { names: ["orar", "pray"], help: "orar <texto>: uma prece aos imortais", run: pray },
  { names: ["ausente", "afk"], help: "liga ou desliga o aviso de ausente", run: awayFromKeyboard },
  { names: ["destacar"], help: "destacar <texto>: uma linha que o cliente faz brilhar", run: highlight },
  { names: ["cores", "colors"], help: "amostra das cores", run: (_g, p) => p.send(colourSample()) },
  { names: ["limpar", "clear"], help: "limpa a tela", run: (_g, p) => p.send(CLEAR_SCREEN) },
  { names: ["bip", "beep"], help: "toca o sino do terminal", run: (_g, p) => p.send(`${BELL}&wBip!&n\r\n`) },
  { names: ["charset"], help: "charset <cp1252|utf8>: codificação desta conexão", run: (_g, p, a) => setCharset(p, a) },
  { names: ["flood"], help: "flood <kilobytes>: muito texto colorido, rápido (para medir o cliente)", run: flood },
  { names: ["cair"], help: "derruba a conexão sem aviso (para testar a reconexão)", run: (_g, p) => p.link?.drop() },
  { names: ["sair", "quit", "0"], help: "sai do jogo", run: quit },
  { names: ["ajuda", "help"], help: "esta lista", run: help },
  ...CHANNEL_COMMANDS,
  ...KIT_COMMANDS,
  ...ADMIN_COMMANDS,
];

function pray(game: Game, p: Player, args: string): void {
  if (!args.trim()) return p.send("&wOrar o quê?&n\r\n");
  game.pray(p, args.trim());
  p.send("&CSua prece sobe aos céus.&n\r\n");
}

function awayFromKeyboard(game: Game, p: Player): void {
  p.afk = !p.afk;
  p.send(p.afk ? "&YVocê está ausente.&n\r\n" : "&YVocê voltou.&n\r\n");
  for (const o of game.online()) o.mark("who");
}

/** The highlight data goes first: the client then knows which line to make glow. */
function highlight(_game: Game, p: Player, args: string): void {
  const text = stripCodes(args.trim()) || "Algo notável acontece!";
  p.gmcp("Veldrane.Highlight", { kind: "notable", text });
  p.send(`&Y${text.replace(/&/g, "&&")}&n\r\n`);
}

function quit(_game: Game, p: Player): void {
  p.send("&wAté a próxima!&n\r\n");
  p.link?.quit();
}

function setCharset(p: Player, args: string): void {
  const wanted = parseCharset(args);
  if (!wanted || !p.link) {
    return p.send(`&wUso: charset <cp1252|utf8>. Atual: ${p.link?.charset ?? "cp1252"}.&n\r\n`);
  }
  p.link.charset = wanted;
  p.send(`&wCodificação desta conexão: ${wanted}. Acentuação: ação, coração, pão.&n\r\n`);
}

function colourSample(): string {
  const letters = "krgybmcw";
  let dim = "";
  let bright = "";
  for (const l of letters) {
    dim += `&${l}${l}${l}${l} `;
    bright += `&${l.toUpperCase()}${l.toUpperCase()}${l.toUpperCase()}${l.toUpperCase()} `;
  }
  let backgrounds = "";
  for (let i = 0; i <= 7; i++) backgrounds += `&k&${i} ${i} &n `;
  return `${dim}&n\r\n${bright}&n\r\n${backgrounds}\r\n&uSublinhado&n e &&&&r escapado.\r\n`;
}

/** Runs one typed line. */
export async function runCommand(game: Game, p: Player, line: string): Promise<void> {
  const text = line.trim();
  if (text === "") return p.scheduleFlush();
  if (text.startsWith("'")) return channelCommand("say")(game, p, text.slice(1));
  const space = text.search(/\s/);
  const verb = fold(space < 0 ? text : text.slice(0, space));
  const args = space < 0 ? "" : text.slice(space + 1);
  const dir = directionOf(verb);
  if (dir && !args) return game.move(p, dir.key);
  const allowed = COMMANDS.filter((c) => !c.immortal || p.immortal);
  const command =
    allowed.find((c) => c.names.some((n) => fold(n) === verb)) ??
    allowed.find((c) => c.names.some((n) => fold(n).startsWith(verb)));
  if (!command) return p.send("&wComo? (digite &Cajuda&w para ver os comandos)&n\r\n");
  await command.run(game, p, args);
}
