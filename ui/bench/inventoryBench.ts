// The inventory tab at its largest plausible size: 500 items, 20 of them containers of 20, all
// unfolded. Times building the tab and the page's layout of it, as the pane does once per frame
// after an inventory message.

import { CharacterPane } from "../panels/character/CharacterPane";
import { frames } from "../panels/frames";
import { renderInventory, type ItemListContext } from "../panels/items/itemLists";

const TYPES = ["ARMA", "ARMADURA", "POÇÃO", "COMIDA", "PERGAMINHO", "CHAVE", "TESOURO", "LUZ", "NOTA", "LIXO"];

function item(i: number, at: number): Record<string, unknown> {
  return {
    name: `item de teste número ${i}`,
    vnum: 4000 + (i % 97),
    type: TYPES[i % TYPES.length],
    keywords: `item teste${i % 13}`,
    count: i % 7 === 0 ? 3 : 1,
    flags: i % 5 === 0 ? ["glow", "magic"] : [],
    at: [at],
    wearable: i % 3 === 0,
    ...(i % 4 === 0 ? { id: { level: i % 50, remort: i % 3, weight: 1.5, cost: 1000 + i } } : { needlevel: i % 9 }),
  };
}

export function inventoryOf(loose: number, containers: number, per: number): Record<string, unknown>[] {
  const inv: Record<string, unknown>[] = [];
  let n = 0;
  for (let c = 0; c < containers; c++) {
    const contents = Array.from({ length: per }, (_, k) => item(n++, k + 1));
    inv.push({ name: `uma sacola ${c}`, vnum: 3115, type: "CONTAINER", keywords: "sacola", at: [inv.length + 1], contents });
  }
  for (let i = 0; i < loose; i++) inv.push(item(n++, inv.length + 1));
  return inv;
}

export function mountPane(host: HTMLElement, stage: HTMLElement): CharacterPane {
  const pane = new CharacterPane(host, stage, {
    onToggle: () => undefined,
    width: 320,
    onWidth: () => undefined,
    menu: { open: () => undefined, close: () => undefined },
    storage: null,
  });
  pane.setVisible(true);
  pane.setOpen(true);
  return pane;
}

let benchPane: CharacterPane | null = null;
let benchInv: Record<string, unknown>[] = [];

/** One render of the full inventory with its layout, for timing from outside. */
export function renderOnce(): number {
  const pane = benchPane!;
  pane.setItems({ location: "inv", items: benchInv });
  const t0 = performance.now();
  pane.render();
  void pane.body.scrollHeight;
  frames.cancel(pane);
  return performance.now() - t0;
}

export function runInventoryBench(host: HTMLElement, stage: HTMLElement) {
  const pane = mountPane(host, stage);
  benchPane = pane;
  const inv = inventoryOf(80, 20, 20);
  benchInv = inv;
  pane.setStatus({ name: "Bench", gold: 1234, bank: 99999 });
  pane.setStats({ weight: 40, maxweight: 110 });
  pane.setItems({ location: "inv", items: inv });
  for (const item of inv) {
    if (!Array.isArray(item.contents)) continue;
    const key = `inv/${String(item.vnum)}:${String(item.name)}#1`;
    pane.openContainers.toggle("bench", key);
  }
  pane.select("inv");
  frames.flush();
  const build: number[] = [];
  const total: number[] = [];
  for (let run = 0; run < 30; run++) {
    pane.setItems({ location: "inv", items: inv });
    const t0 = performance.now();
    pane.render();
    const t1 = performance.now();
    void pane.body.scrollHeight; // style and layout of the new rows
    const t2 = performance.now();
    frames.cancel(pane);
    build.push(t1 - t0);
    total.push(t2 - t0);
  }
  const rows = pane.body.querySelectorAll(".item-row").length;
  const sorted = (a: number[]) => [...a].sort((x, y) => x - y);
  const median = (a: number[]) => sorted(a)[Math.floor(a.length / 2)];
  return { rows, buildMedianMs: median(build), totalMedianMs: median(total), totalMaxMs: Math.max(...total), firstMs: total[0] };
}

/** Building the rows into a detached element: the script's share without style and layout. */
export function detachedOnce(): void {
  const pane = benchPane!;
  const ctx = (pane as unknown as { itemContext(): ItemListContext }).itemContext();
  renderInventory(ctx, document.createElement("div"), benchInv);
}

/** The machine's floor: 500 bare rows of ten spans, built off the page, for scale. */
export function floorOnce(): void {
  const list = document.createElement("div");
  for (let i = 0; i < 500; i++) {
    const row = document.createElement("div");
    row.className = "row";
    for (let j = 0; j < 10; j++) {
      const s = document.createElement("span");
      s.className = `c${j}`;
      s.textContent = `x${i}`;
      row.appendChild(s);
    }
    list.appendChild(row);
  }
}
