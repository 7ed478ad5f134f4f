// The automap's isometric projection: map units to buffer pixels and back. East runs down-right
// and north up-right, so a room's square becomes a diamond 48 pixels wide and 24 high.

/** Map units per room side. */
export const CELL = 8;
/** Screen pixels per map unit along the projected axes (48 ÷ 16). */
export const PROJECTION_FACTOR = 3;

export interface Projection {
  /** The focus room's centre, in map units. */
  fx: number;
  fy: number;
  /** Where that centre lands in the buffer: the buffer's centre moved by the pan. */
  cx: number;
  cy: number;
}

export interface GridPos {
  x: number;
  y: number;
}

export function projectionFor(focus: GridPos, width: number, height: number, pan: { x: number; y: number }): Projection {
  return {
    fx: CELL * focus.x + CELL / 2,
    fy: CELL * focus.y + CELL / 2,
    cx: width / 2 + pan.x,
    cy: height / 2 + pan.y,
  };
}

export function screenX(p: Projection, X: number, Y: number): number {
  return Math.round((X - p.fx - (Y - p.fy)) * PROJECTION_FACTOR + p.cx);
}

export function screenY(p: Projection, X: number, Y: number): number {
  return Math.round((X - p.fx + (Y - p.fy)) * (PROJECTION_FACTOR / 2) + p.cy);
}

/** The map point (in units, not rounded) under a buffer position. */
export function mapPoint(p: Projection, px: number, py: number): { X: number; Y: number } {
  const a = (px - p.cx) / PROJECTION_FACTOR;
  const b = (py - p.cy) / (PROJECTION_FACTOR / 2);
  return { X: p.fx + (b + a) / 2, Y: p.fy + (b - a) / 2 };
}

/** The range of map units that can show in a buffer of this size: the bounding box of its corners. */
export function visibleUnits(p: Projection, width: number, height: number) {
  const corners = [mapPoint(p, 0, 0), mapPoint(p, width, 0), mapPoint(p, 0, height), mapPoint(p, width, height)];
  return {
    minX: Math.min(...corners.map((c) => c.X)),
    maxX: Math.max(...corners.map((c) => c.X)),
    minY: Math.min(...corners.map((c) => c.Y)),
    maxY: Math.max(...corners.map((c) => c.Y)),
  };
}
