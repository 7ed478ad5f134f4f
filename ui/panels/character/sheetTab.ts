// The character sheet tab: the hero, experience, attributes, combat figures and the record in
// the game's own presentation; plain tables of whatever arrived for a foreign game.

import { appendCoded } from "../gameText";
import { ATTRIBUTE_ICONS, iconSvg } from "../panelIcons";
import { avatar, clanTag, PRETITLE_COLOUR, TITLE_COLOUR } from "./playersTab";
import {
  alignmentOf,
  attributeStones,
  combatFigures,
  experienceOf,
  genericRows,
  heroOf,
  type Record_,
  type WhoEntry,
} from "./sheet";
import { ATTRIBUTES, ptNumber } from "./vocabulary";

function el(tag: string, className: string, text?: string): HTMLElement {
  const e = document.createElement(tag);
  e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function hero(status: Record_, who: WhoEntry[] | null): HTMLElement {
  const h = heroOf(status, who);
  const box = el("div", "hero");
  const text = el("div", "hero-text");
  const name = el("div", "hero-name");
  if (typeof h.pretitle === "string" && h.pretitle !== "") {
    appendCoded(name, h.pretitle, PRETITLE_COLOUR);
    name.append(" ");
  }
  name.appendChild(el("span", "name", h.name));
  text.appendChild(name);
  if (typeof h.title === "string" && h.title !== "") {
    const t = el("div", "hero-title");
    appendCoded(t, h.title, TITLE_COLOUR);
    text.appendChild(t);
  }
  const kind = [h.race, h.class].filter((s): s is string => typeof s === "string" && s !== "").join(" ");
  const line = el("div", "hero-class", kind);
  const tag = clanTag(h.clan);
  if (tag) line.append(" ", tag);
  text.appendChild(line);
  const level = el("div", h.immortal === true ? "hero-level immortal" : "hero-level");
  level.append(el("span", "value", ptNumber(h.level)), el("span", "label", "Nível"));
  if (typeof h.remort === "number" && h.remort > 0) {
    const r = el("span", "remort", `R${h.remort}`);
    r.title = `Remort ${h.remort}`;
    level.appendChild(r);
  }
  const av = avatar(h);
  av.classList.add("large");
  box.append(av, text, level);
  return box;
}

function experience(status: Record_): HTMLElement | null {
  const xp = experienceOf(status);
  if (!xp) return null;
  const box = el("div", xp.ready ? "experience ready" : "experience");
  const head = el("div", "experience-head");
  head.append(el("span", "label", "Experiência"), " ", el("span", "value", ptNumber(status.exp)));
  const track = el("div", "experience-track");
  const fill = el("div", "experience-fill");
  fill.style.width = `${xp.fraction * 100}%`;
  track.appendChild(fill);
  box.append(head, track, el("div", "experience-text", xp.text));
  if (xp.tooltip) box.title = xp.tooltip;
  return box;
}

function table(rows: [string, string][]): HTMLElement {
  const t = el("div", "sheet-table");
  for (const [label, value] of rows) t.append(el("span", "sheet-label", label), el("span", "sheet-value", value));
  return t;
}

function record(status: Record_): HTMLElement {
  const box = el("div", "record");
  const a = alignmentOf(status);
  const gauge = el("div", "alignment");
  gauge.title = "De -1000 (mau) a 1000 (bom)";
  gauge.append(el("span", "label", "Alinhamento"), el("span", "value", `${a.word} · ${ptNumber(a.value)}`));
  const track = el("div", "alignment-track");
  const marker = el("div", "alignment-marker");
  marker.style.left = `${a.at * 100}%`;
  track.appendChild(marker);
  gauge.appendChild(track);
  box.append(gauge, table([["Veldranais", ptNumber(status.veldranal)]]));
  return box;
}

export function renderSheet(body: HTMLElement, status: Record_ | null, stats: Record_ | null, who: WhoEntry[] | null, veldrane: boolean): void {
  if (!veldrane) return renderGenericSheet(body, status, stats);
  if (!status && !stats) return void body.appendChild(el("div", "pane-empty", "Sem dados ainda."));
  if (status) {
    body.appendChild(hero(status, who));
    const xp = experience(status);
    if (xp) body.appendChild(xp);
  }
  if (stats) {
    body.appendChild(el("div", "pane-heading", "Atributos"));
    const stones = el("div", "stones");
    attributeStones(stats).forEach((s, i) => {
      const stone = el("div", "stone");
      stone.title = s.tooltip;
      stone.append(iconSvg(ATTRIBUTE_ICONS[ATTRIBUTES[i].key]), el("span", "abbrev", s.abbrev), el("span", "value", s.value));
      stones.appendChild(stone);
    });
    body.appendChild(stones);
    body.append(el("div", "pane-heading", "Combate"), table(combatFigures(stats)));
  }
  if (status) body.append(el("div", "pane-heading", "Status"), record(status));
}

function renderGenericSheet(body: HTMLElement, status: Record_ | null, stats: Record_ | null): void {
  if (!status && !stats) return void body.appendChild(el("div", "pane-empty", "Sem dados ainda."));
  if (status) {
    const head = el("div", "generic-head");
    const name = typeof status.fullname === "string" ? status.fullname : typeof status.name === "string" ? status.name : "";
    head.append(
      el("div", "hero-name", name),
      el("div", "hero-class", [status.race, status.class].filter((s): s is string => typeof s === "string" && s !== "").join(" ")),
    );
    body.append(head, table(genericRows(status, true)));
  }
  if (stats) body.appendChild(table(genericRows(stats)));
}
