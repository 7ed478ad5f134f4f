// The page's About card: the program and the artwork it ships with, with their licences.

import { version } from "../package.json";

export const CREDITS: readonly { what: string; who: string; licence: string; url: string }[] = [
  {
    what: "Effect pictures; class, attribute, item and slot icons",
    who: "Game-icons.net (Lorc, Delapouite and contributors)",
    licence: "CC BY 3.0",
    url: "https://game-icons.net",
  },
  { what: "Line icons", who: "Tabler Icons", licence: "MIT", url: "https://tabler.io/icons" },
];

/** Shows the About card; Escape, the button or a press outside close it. */
export function showCredits(onClose: () => void = () => undefined): void {
  if (document.querySelector(".credits")) return;
  const backdrop = document.createElement("div");
  backdrop.className = "modal confirm-backdrop";
  const card = document.createElement("div");
  card.className = "confirm credits";
  card.setAttribute("role", "dialog");
  card.setAttribute("aria-label", "About Veldrane Client");
  const title = document.createElement("h2");
  title.textContent = `Veldrane Client ${version.replace(/\.0$/, "")}`;
  card.appendChild(title);
  const list = document.createElement("dl");
  for (const c of CREDITS) {
    const dt = document.createElement("dt");
    dt.textContent = c.what;
    const dd = document.createElement("dd");
    dd.textContent = `${c.who}, ${c.licence} (${c.url})`;
    list.append(dt, dd);
  }
  card.appendChild(list);
  const row = document.createElement("div");
  row.className = "confirm-buttons";
  const ok = document.createElement("button");
  ok.type = "button";
  ok.className = "confirm-action primary";
  ok.textContent = "Close";
  row.appendChild(ok);
  card.appendChild(row);
  backdrop.appendChild(card);
  const close = () => {
    backdrop.remove();
    document.removeEventListener("keydown", onKey, true);
    onClose();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };
  ok.addEventListener("click", close);
  backdrop.addEventListener("mousedown", (e) => {
    if (e.target === backdrop) close();
  });
  document.addEventListener("keydown", onKey, true);
  document.body.appendChild(backdrop);
  ok.focus();
}
