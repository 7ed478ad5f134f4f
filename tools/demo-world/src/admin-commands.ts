// Commands of the game's administrators (level 101 and up). Each of them changes something the
// administration row of the client shows, so each sends fresh Veldrane.Admin data.

import type { Game } from "./game.js";
import type { Player } from "./player.js";
import { type Command, findMob, words } from "./targets.js";
import { fold } from "./world.js";

type Handler = (game: Game, p: Player, args: string) => void;

const SYSLOG_LEVELS = ["desligado", "compacto", "normal", "completo"];

/** OLC editors and the kind of change each leaves unsaved; the last three are not per zone. */
const OLC_TYPES: Record<string, string> = {
  redit: "room", oedit: "object", medit: "mobile", sedit: "shop", zedit: "zone", hedit: "help", cedit: "config", aedit: "social",
};
const GLOBAL_TYPES = new Set(["help", "config", "social"]);
/** The zone of the demo world's rooms, objects and mobs. */
const DEMO_ZONE = 30;

function withAdminData(fn: Handler): Handler {
  return (game, p, args) => {
    fn(game, p, args);
    p.mark("admin");
  };
}

function goTo(game: Game, p: Player, args: string): void {
  const to = game.world.rooms.get(Number(args.trim()));
  if (!to) return p.send("&wNão existe essa sala.&n\r\n");
  if (p.fighting) game.stopFight(p);
  p.room.tell(`&w${p.name} desaparece num estalo.&n\r\n`, p);
  game.placeIn(p, to, `&w${p.name} surge do nada.&n\r\n`);
}

function restore(_game: Game, p: Player): void {
  p.setVitals({ hp: p.maxhp, mana: p.maxmana, moves: p.maxmoves });
  p.send("&GVocê está restaurado.&n\r\n");
}

function invis(game: Game, p: Player, args: string): void {
  const a = p.admin!;
  const level = args.trim() === "" ? (a.invis > 0 ? 0 : p.level) : Number(args.trim());
  if (!Number.isInteger(level) || level < 0 || level > p.level) return p.send("&wNível inválido.&n\r\n");
  a.invis = level;
  p.send(`&wInvisibilidade: ${level}.&n\r\n`);
  for (const o of game.online()) o.mark("who", "roomChars");
}

function noHassle(_game: Game, p: Player): void {
  const a = p.admin!;
  a.nohassle = !a.nohassle;
  p.send(`&wNohassle ${a.nohassle ? "ligado" : "desligado"}.&n\r\n`);
}

function syslog(_game: Game, p: Player, args: string): void {
  const level = SYSLOG_LEVELS.indexOf(fold(args.trim()));
  if (level < 0) return p.send(`&wUso: syslog <${SYSLOG_LEVELS.join("|")}>.&n\r\n`);
  p.admin!.syslog = level;
  p.send(`&wSyslog: ${SYSLOG_LEVELS[level]}.&n\r\n`);
}

function snoop(game: Game, p: Player, args: string): void {
  const target = args.trim() ? game.findOnline(args.trim()) : undefined;
  const watching = target && target !== p ? target : undefined;
  p.admin!.snooping = watching?.name ?? null;
  p.send(watching ? `&wVocê espia ${watching.name}.&n\r\n` : "&wVocê para de espiar.&n\r\n");
}

function switchInto(_game: Game, p: Player, args: string): void {
  const mob = findMob(p, args.trim());
  if (!mob) return p.send("&wNão há ninguém assim aqui.&n\r\n");
  p.admin!.switched = mob.name;
  p.send(`&wVocê possui ${mob.name}.&n\r\n`);
}

function returnToBody(_game: Game, p: Player): void {
  p.admin!.switched = null;
  p.send("&wVocê volta ao seu corpo.&n\r\n");
}

function answerPrayer(game: Game, p: Player, args: string): void {
  const m = /^\s*(\S+)\s*(.*)$/.exec(args);
  if (!m) return p.send("&wAtender quem?&n\r\n");
  const i = game.prayers.findIndex((pr) => fold(pr.name) === fold(m[1]));
  if (i < 0) return p.send("&wNinguém com esse nome orou.&n\r\n");
  const [prayer] = game.prayers.splice(i, 1);
  const answer = (m[2] || "Ouvi sua prece.").replace(/&/g, "&&");
  game.findOnline(prayer.name)?.send(`&CUma voz divina responde: '${answer}'&n\r\n`);
  p.send(`&wVocê atende ${prayer.name}.&n\r\n`);
  game.tellAdmins();
}

function olc(editor: string): Handler {
  const type = OLC_TYPES[editor];
  return (_game, p, args) => {
    const [sub, zone] = words(args);
    const a = p.admin!;
    if (sub === "save") {
      a.unsaved = a.unsaved.filter((u) => u.type !== type || (zone !== undefined && u.zone !== Number(zone)));
      a.editing = null;
      return p.send(`&GAlterações de ${type} salvas.&n\r\n`);
    }
    a.editing = `${type} ${sub ?? ""}`.trim();
    if (!a.unsaved.some((u) => u.type === type)) a.unsaved.push(GLOBAL_TYPES.has(type) ? { type } : { type, zone: DEMO_ZONE });
    p.send(`&wVocê começa a editar ${a.editing}. (Digite '${editor} save' para salvar.)&n\r\n`);
  };
}

function bonus(game: Game, p: Player, args: string): void {
  const [first, second, third] = words(args);
  if (first === "fim" || first === "end") {
    if (!second || !game.endBonus(second)) p.send("&wNão há hora bônus desse tipo.&n\r\n");
    return;
  }
  const multiplier = Number(second ?? 2);
  const minutes = Number(third ?? 60);
  if (!first || !/^[a-z]{2,12}$/.test(first) || !(multiplier > 0 && multiplier <= 10) || !(minutes > 0 && minutes <= 24 * 60)) {
    return p.send("&wUso: bonus <tipo> <multiplicador 1-10> <minutos> | bonus fim <tipo>.&n\r\n");
  }
  game.startBonus(first, multiplier, Math.round(minutes * 60));
}

export const ADMIN_COMMANDS: Command[] = [
  { names: ["ir", "goto"], help: "ir <número da sala>", run: goTo },
  { names: ["restaurar", "restore"], help: "restaura vida, mana e movimento", run: restore },
  { names: ["invis"], help: "invis [nível]", run: withAdminData(invis) },
  { names: ["sembriga"], help: "liga ou desliga nohassle", run: withAdminData(noHassle) },
  { names: ["syslog"], help: `syslog <${SYSLOG_LEVELS.join("|")}>`, run: withAdminData(syslog) },
  { names: ["espiar", "snoop"], help: "espiar [jogador]", run: withAdminData(snoop) },
  { names: ["possuir", "switch"], help: "possuir <criatura>", run: withAdminData(switchInto) },
  { names: ["retornar", "return"], help: "volta ao seu corpo", run: withAdminData(returnToBody) },
  { names: ["atender"], help: "atender <jogador> <resposta>", run: withAdminData(answerPrayer) },
  { names: ["bonus"], help: "bonus <exp|gold|drops|damage> <multiplicador> <minutos> | bonus fim <tipo>", run: bonus },
  ...Object.keys(OLC_TYPES).map((e) => ({ names: [e], help: `${e} [alvo] | ${e} save [zona]`, run: withAdminData(olc(e)) })),
].map((c) => ({ ...c, immortal: true }));
