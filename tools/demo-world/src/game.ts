// The game's shared state and rules: who is online, rooms and movement, channels, combat and
// regeneration rounds, groups, prayers and bonus hours.

import type { CharacterRecord } from "./characters.js";
import { stripCodes, toAnsi } from "./colour.js";
import { type Dir, direction } from "./directions.js";
import type { GmcpMark } from "./gmcp.js";
import { type Affect, type Link, Player, levelStart } from "./player.js";
import { equipKit } from "./kit.js";
import { DEATH_RESPAWN_ROOM, START_ROOM, agree, theDoor } from "./world-data.js";
import { World, type Mob, capitalise } from "./world.js";

export interface GameOptions {
  /** Length of one combat round; tests shorten it. */
  roundMs: number;
  /** How often characters regenerate and mobs chatter. */
  tickMs: number;
}

export const DEFAULT_GAME_OPTIONS: GameOptions = { roundMs: 2000, tickMs: 10_000 };

/** Every package the game sends: all of it goes out at login and when GMCP comes on later. */
export const EVERYTHING: GmcpMark[] = [
  "status", "vitals", "stats", "inv", "eq", "room", "roomChars", "roomItems", "affects", "group", "combat", "admin", "who",
];

/** One game hour, in which timed effects lose an hour. */
const GAME_HOUR_TICKS = 6;
/** Kept prayers are capped so that one player cannot grow the list without end. */
const MAX_PRAYERS = 20;

export type Channel = "say" | "tell" | "chat" | "gossip" | (string & {});

export class Game {
  readonly world = new World();
  readonly bootTime = Math.floor(Date.now() / 1000);
  readonly prayers: { name: string; at: number; text: string }[] = [];
  readonly bonuses = new Map<string, { multiplier: number; endsAt: number }>();
  /** Characters keep their state between connections while the server runs. */
  private readonly players = new Map<string, Player>();
  private readonly timers: NodeJS.Timeout[] = [];
  private ticks = 0;

  constructor(readonly options: GameOptions = DEFAULT_GAME_OPTIONS) {
    this.timers.push(setInterval(() => this.combatRound(), options.roundMs));
    this.timers.push(setInterval(() => this.tick(), options.tickMs));
  }

  stop(): void {
    for (const t of this.timers) clearInterval(t);
    this.world.stop();
  }

  online(): Player[] {
    return [...this.players.values()].filter((p) => p.online);
  }

  findOnline(name: string): Player | undefined {
    const wanted = name.toLowerCase();
    return this.online().find((p) => p.name.toLowerCase().startsWith(wanted));
  }

  canSeePlayer(viewer: Player, other: Player): boolean {
    return viewer === other || !other.admin || other.admin.invis <= viewer.level;
  }

  /** Attaches a connection to a character; a second login takes the character over. */
  enter(record: CharacterRecord, link: Link): Player {
    const key = record.name.toLowerCase();
    let player = this.players.get(key);
    if (player?.link) {
      const old = player.link;
      player.link = null;
      old.sendText(toAnsi("\r\n&YOutra conexão assumiu este personagem.&n\r\n"));
      old.quit();
      player.link = link;
      player.send("&YVocê retoma o controle do seu corpo.&n\r\n");
    } else {
      if (!player) {
        player = new Player(record, this);
        this.equipNewcomer(player);
        this.players.set(key, player);
      }
      player.link = link;
      player.room = player.room ?? this.world.room(START_ROOM);
      player.room.players.add(player);
      player.room.tell(`&w${player.name} chegou ao mundo.&n\r\n`, player);
      player.room.touched();
    }
    for (const p of this.online()) p.mark("who");
    player.mark(...EVERYTHING);
    for (const [type, bonus] of this.bonuses) {
      const left = Math.max(0, Math.round((bonus.endsAt - Date.now()) / 1000));
      player.gmcp("Veldrane.Bonus.Start", { type, multiplier: bonus.multiplier, duration: left });
    }
    this.tellAdmins();
    return player;
  }

  /** The connection ended: the character leaves the world but keeps its state. */
  leave(player: Player, link: Link): void {
    if (player.link !== link) return; // taken over by a newer connection
    player.link = null;
    this.stopFight(player);
    for (const follower of this.online()) if (follower.following === player) this.unfollow(follower);
    if (player.following) this.unfollow(player);
    player.room.players.delete(player);
    player.room.tell(`&w${player.name} deixou o mundo.&n\r\n`);
    player.room.touched();
    for (const p of this.online()) p.mark("who");
  }

  private equipNewcomer(p: Player): void {
    const give = (vnum: number) => p.inventory.push(this.world.makeItem(vnum));
    const wear = (vnum: number) => {
      const item = this.world.makeItem(vnum);
      p.equipment.set(item.def.slot!, item);
    };
    wear(3101);
    wear(3112);
    equipKit(p, this);
    give(3115);
    give(3103);
    give(3104);
    give(3104);
    if (p.immortal) {
      wear(3113);
      p.affects = [
        { name: "sanctuary", desc: "Uma aura branca reduz o dano que você sofre.", item: "o sacerdote Aldo" },
        { name: "detect invisibility", hours: 12, desc: "Você vê o invisível.", dispel: true },
        { name: "stoneskin", kind: "stoneskin", count: 8, desc: "Sua pele é dura como pedra." },
      ];
    } else {
      p.affects = [
        { name: "armor", hours: 3, modifier: -10, apply: "ARMADURA", desc: "Uma armadura mágica o protege.", dispel: true },
        { name: "bless", hours: 1, modifier: 2, apply: "HITROLL", desc: "Você se sente abençoado.", dispel: true },
        { name: "bugshield", kind: "bugshield", percent: 40, desc: "Um enxame protetor zune ao seu redor." },
      ];
    }
  }

  groupOf(p: Player): Player[] {
    const leader = p.following ?? p;
    const followers = this.online().filter((o) => o.following === leader);
    if (followers.length === 0) return [p];
    return [leader, ...followers];
  }

  follow(p: Player, leader: Player): void {
    const before = this.groupOf(leader);
    p.following = leader.following ?? leader;
    for (const m of new Set([...before, ...this.groupOf(p)])) m.mark("group");
  }

  unfollow(p: Player): void {
    const before = this.groupOf(p);
    p.following = null;
    for (const m of before) m.mark("group");
    p.mark("group");
  }

  // ---- rooms and movement -------------------------------------------------------------

  /** Describes the room to the player, as on arrival or with "olhar". */
  showRoom(p: Player): void {
    const room = p.room;
    if (!p.canSee()) {
      p.send("&KEstá escuro demais para ver.&n\r\n");
      return;
    }
    const vnum = p.immortal ? ` &K[${room.num}]&n` : "";
    let text = `&C${room.def.name}&n${vnum}\r\n`;
    text += `&w${room.def.desc}&n\r\n`;
    const exits = Object.keys(room.def.exits).map((k) => {
      const d = direction(k as Dir);
      const door = room.doorState(d.key);
      return door === "closed" || door === "locked" ? `(${d.word})` : d.word;
    });
    text += `&g[ Saídas: ${exits.length > 0 ? exits.join(" ") : "nenhuma"} ]&n\r\n`;
    for (const item of p.visibleRoomItems()) text += `&y${item.ground}&n\r\n`;
    for (const mob of room.mobs) text += `&Y${mob.def.ground}&n\r\n`;
    for (const other of room.players) {
      if (other === p || !this.canSeePlayer(p, other)) continue;
      const afk = other.afk ? " &Y[AFK]&n" : "";
      text += `&W${other.name}&w está aqui.${afk}&n\r\n`;
    }
    p.send(text);
  }

  move(p: Player, dir: Dir): void {
    const d = direction(dir);
    const from = p.room;
    const to = from.exit(dir);
    if (!to) {
      p.send("&wVocê não pode ir nessa direção.&n\r\n");
      return;
    }
    const door = from.doorState(dir);
    if (door === "closed" || door === "locked") {
      const def = from.def.doors![dir]!;
      p.send(`&w${capitalise(theDoor(def))} está ${agree(def, "fechado")}.&n\r\n`);
      return;
    }
    if (p.fighting) {
      p.send("&RVocê está lutando! Fuja primeiro.&n\r\n");
      return;
    }
    if (p.moves < 1) {
      p.send("&wVocê está exausto demais para andar.&n\r\n");
      return;
    }
    p.setVitals({ moves: p.moves - (from.def.environment === "Floresta" ? 2 : 1) });
    from.tell(`&w${p.name} vai ${d.towards}.&n\r\n`, p);
    this.placeIn(p, to, `&w${p.name} chega ${direction(d.opposite).from}.&n\r\n`);
  }

  /** Puts the player in a room, describes it, and runs what the room does to arrivals. */
  placeIn(p: Player, to: ReturnType<World["room"]>, arrival: string): void {
    const from = p.room;
    from.players.delete(p);
    from.touched();
    p.room = to;
    to.players.add(p);
    to.tell(arrival, p);
    to.touched();
    p.sendRoomInfo();
    this.showRoom(p);
    p.mark("roomChars", "roomItems");
    for (const m of this.groupOf(p)) m.mark("group");
    if (to.def.deathtrap && !p.immortal) return this.deathTrap(p);
    if (to.def.teleport !== undefined) {
      p.send("&MO redemoinho o engole e o cospe em outro lugar!&n\r\n");
      return this.placeIn(p, this.world.room(to.def.teleport), `&M${p.name} surge num clarão violeta.&n\r\n`);
    }
    for (const mob of to.mobs) if (mob.def.greet) this.mobSay(mob, mob.def.greet);
  }

  private deathTrap(p: Player): void {
    p.gmcp("Veldrane.Highlight", { kind: "death", text: "Você morreu!" });
    p.send("&RVocê despenca sobre as pedras pontiagudas...&n\r\n&RVocê morreu!&n\r\n");
    p.setVitals({ hp: 1 });
    p.affects = p.affects.filter((a) => a.name !== "poison");
    p.mark("affects");
    this.placeIn(p, this.world.room(DEATH_RESPAWN_ROOM), `&w${p.name} aparece, pálido como um fantasma.&n\r\n`);
  }

  // ---- channels -------------------------------------------------------------------------

  /** Sends one channel message to one player: the data for the chat pane, then the line. */
  deliver(to: Player, channel: Channel, talker: string, line: string): void {
    to.gmcp("Comm.Channel.Text", { channel, talker, text: toAnsi(line) });
    to.send(`${line}\r\n`);
  }

  say(p: Player, message: string): void {
    const text = message.replace(/&/g, "&&");
    this.deliver(p, "say", p.name, `&cVocê diz, '${text}'&n`);
    for (const other of p.room.players) {
      if (other !== p) this.deliver(other, "say", p.name, `&c${p.name} diz, '${text}'&n`);
    }
  }

  mobSay(mob: Mob, message: string): void {
    const talker = mob.def.talker ?? mob.name;
    for (const p of mob.room.players) {
      if (p.canSee()) this.deliver(p, "say", talker, `&c${capitalise(mob.name)} diz, '${message}'&n`);
    }
  }

  tell(p: Player, target: Player, message: string): void {
    const text = message.replace(/&/g, "&&");
    this.deliver(p, "tell", p.name, `&mVocê conta a ${target.name}, '${text}'&n`);
    this.deliver(target, "tell", p.name, `&m${p.name} conta a você, '${text}'&n`);
  }

  /** Chat and gossip reach everyone online; players may colour them with the game's codes. */
  broadcast(p: Player, channel: "chat" | "gossip", message: string): void {
    for (const other of this.online()) {
      const line =
        channel === "chat"
          ? `&Y[Chat] &W${other === p ? "Você" : p.name}&Y: &w${message}&n`
          : `&G${other === p ? "Você fofoca" : `${p.name} fofoca`}, '&w${message}&G'&n`;
      this.deliver(other, channel, p.name, line);
    }
  }

  // ---- combat and time -------------------------------------------------------------------

  startFight(p: Player, mob: Mob): void {
    p.fighting = mob;
    mob.fighting = mob.fighting ?? p;
    // The target goes out at once, ahead of the first blow's damage, even if that blow kills.
    p.gmcp("Veldrane.Combat", { target: { name: mob.name, hp: p.targetPercent() } });
    p.send(`&RVocê ataca ${mob.name}!&n\r\n`);
    p.room.tell(`&r${p.name} ataca ${mob.name}!&n\r\n`, p);
    this.attack(p, mob);
  }

  stopFight(p: Player): void {
    const mob = p.fighting;
    p.fighting = null;
    if (mob && mob.fighting === p) {
      mob.fighting = this.online().find((o) => o.fighting === mob) ?? null;
    }
    p.mark("combat");
  }

  private attack(p: Player, mob: Mob): void {
    const s = p.stats();
    const hits = 1 + (p.level >= 20 ? 1 : 0) + (p.immortal ? 1 : 0);
    let amount = 0;
    for (let i = 0; i < hits; i++) amount += roll(s.dammin, s.dammax);
    mob.hp -= amount;
    p.gmcp("Veldrane.Combat.Damage", { amount, hits, to: "target" });
    p.send(`&GVocê acerta ${mob.name} ${hits > 1 ? `${hits} vezes ` : ""}(${amount} de dano).&n\r\n`);
    if (mob.hp <= 0) return this.mobDies(p, mob);
    p.mark("combat");
  }

  private mobDies(killer: Player, mob: Mob): void {
    const fighters = this.online().filter((o) => o.fighting === mob);
    for (const f of fighters) {
      f.fighting = null;
      f.mark("combat");
    }
    mob.fighting = null;
    killer.room.tell(`&R${capitalise(mob.name)} está morto!&n\r\n`);
    this.world.killMob(mob);
    const multiplier = this.bonuses.get("exp")?.multiplier ?? 1;
    const exp = Math.round(mob.def.exp * multiplier);
    killer.send(`&YVocê recebe ${exp} pontos de experiência.&n\r\n`);
    this.gainExp(killer, exp);
  }

  gainExp(p: Player, exp: number): void {
    p.exp += exp;
    p.mark("status");
    while (!p.immortal && p.level < 100 && p.exp >= levelStart(p.level + 1)) {
      p.level++;
      p.maxhp += 12;
      p.maxmana += 8;
      p.maxmoves += 2;
      const text = `Você subiu para o nível ${p.level}!`;
      p.gmcp("Veldrane.Highlight", { kind: "level", text });
      p.send(`&Y${text}&n\r\n`);
      p.setVitals({ hp: p.maxhp, mana: p.maxmana, moves: p.maxmoves });
      p.mark("status", "stats");
      for (const o of this.online()) o.mark("who");
    }
  }

  private combatRound(): void {
    for (const p of this.online()) {
      const mob = p.fighting;
      if (!mob) continue;
      if (!p.room.mobs.includes(mob)) {
        this.stopFight(p);
        continue;
      }
      this.attack(p, mob);
    }
    for (const room of this.world.rooms.values()) {
      for (const mob of room.mobs) {
        const target = mob.fighting;
        if (!target) continue;
        if (!target.online || target.room !== room) {
          mob.fighting = null;
          continue;
        }
        this.mobAttacks(mob, target);
      }
    }
  }

  private mobAttacks(mob: Mob, p: Player): void {
    let amount = roll(mob.def.damage[0], mob.def.damage[1]);
    const skin = p.affects.find((a) => a.kind === "stoneskin" && (a.count ?? 0) > 0);
    if (skin) {
      skin.count! -= 1;
      amount = 0;
      if (skin.count === 0) p.affects = p.affects.filter((a) => a !== skin);
      p.mark("affects");
    }
    if (p.affects.some((a) => a.name === "sanctuary")) amount = Math.floor(amount / 2);
    if (amount === 0) {
      p.send(`&g${capitalise(mob.name)} erra você.&n\r\n`);
      return;
    }
    p.gmcp("Veldrane.Combat.Damage", { amount, hits: 1, to: "self" });
    p.send(`&r${capitalise(mob.name)} acerta você (${amount} de dano).&n\r\n`);
    if (mob.def.vnum === 3206 && Math.random() < 0.2 && !p.affects.some((a) => a.name === "poison")) {
      p.affects.push({ name: "poison", harmful: true, hours: 1, desc: "O veneno queima nas suas veias.", modifier: -2, apply: "FORÇA" });
      p.send("&GVocê se sente muito mal.&n\r\n");
      p.mark("affects");
    }
    if (p.hp - amount <= 0 && !p.immortal) {
      this.stopFight(p);
      p.gmcp("Veldrane.Highlight", { kind: "death", text: "Você desmaia e acorda no templo." });
      p.send("&RVocê desmaia e acorda no templo.&n\r\n");
      p.setVitals({ hp: 1 });
      this.placeIn(p, this.world.room(DEATH_RESPAWN_ROOM), `&w${p.name} aparece, cambaleando.&n\r\n`);
      return;
    }
    p.setVitals({ hp: Math.max(1, p.hp - amount) });
  }

  private tick(): void {
    this.ticks++;
    for (const p of this.online()) {
      if (!p.fighting) this.regenerate(p);
      if (p.admin) p.mark("admin");
    }
    if (this.ticks % GAME_HOUR_TICKS === 0) this.gameHour();
    for (const room of this.world.rooms.values()) {
      if (room.players.size === 0) continue;
      for (const mob of room.mobs) {
        const lines = mob.def.chatter;
        if (lines && !mob.fighting && Math.random() < 0.3) this.mobSay(mob, lines[Math.floor(Math.random() * lines.length)]);
      }
    }
  }

  private regenerate(p: Player): void {
    const gain = Math.min(p.maxhp - p.hp, Math.max(1, Math.round(p.maxhp / 20)));
    if (gain <= 0 && p.mana >= p.maxmana && p.moves >= p.maxmoves) return;
    if (gain > 0) p.gmcp("Veldrane.Combat.Heal", { amount: gain, regen: true });
    p.setVitals({ hp: p.hp + gain, mana: p.mana + Math.round(p.maxmana / 20), moves: p.moves + Math.round(p.maxmoves / 10) });
  }

  heal(p: Player, amount: number): void {
    const gain = Math.min(p.maxhp - p.hp, amount);
    if (gain > 0) p.gmcp("Veldrane.Combat.Heal", { amount: gain, regen: false });
    p.setVitals({ hp: p.hp + gain });
  }

  private gameHour(): void {
    for (const p of this.online()) {
      const before = p.affects.length;
      const gone: Affect[] = [];
      for (const a of p.affects) {
        if (a.hours === undefined) continue;
        a.hours -= 1;
        if (a.hours <= 0) gone.push(a);
      }
      p.affects = p.affects.filter((a) => !gone.includes(a));
      for (const a of gone) p.send(`&wO efeito de ${a.name} termina.&n\r\n`);
      if (before > 0) p.mark("affects");
    }
  }

  // ---- administration -------------------------------------------------------------------

  pray(p: Player, text: string): void {
    this.prayers.push({ name: p.name, at: Math.floor(Date.now() / 1000), text: stripCodes(text) });
    if (this.prayers.length > MAX_PRAYERS) this.prayers.shift();
    this.tellAdmins();
  }

  tellAdmins(): void {
    for (const o of this.online()) if (o.admin) o.mark("admin");
  }

  startBonus(type: string, multiplier: number, duration: number): void {
    this.bonuses.set(type, { multiplier, endsAt: Date.now() + duration * 1000 });
    for (const o of this.online()) {
      o.gmcp("Veldrane.Bonus.Start", { type, multiplier, duration });
      o.send(`&M*** Hora bônus: ${type} x${multiplier} por ${Math.round(duration / 60)} minutos! ***&n\r\n`);
    }
    this.world.later(duration * 1000, () => {
      const bonus = this.bonuses.get(type);
      if (bonus && bonus.endsAt <= Date.now()) this.endBonus(type);
    });
  }

  endBonus(type: string): boolean {
    if (!this.bonuses.delete(type)) return false;
    for (const o of this.online()) {
      o.gmcp("Veldrane.Bonus.End", { type });
      o.send(`&M*** A hora bônus de ${type} terminou. ***&n\r\n`);
    }
    return true;
  }
}

function roll(min: number, max: number): number {
  return min + Math.floor(Math.random() * (Math.max(min, max) - min + 1));
}
