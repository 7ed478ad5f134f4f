// Client notices: the client's own messages in the main output, red with bright bold parts.

export interface NoticePart {
  text: string;
  strong: boolean;
}

export interface NoticeEvent {
  [key: string]: unknown;
  sink: "main";
  t: "notice";
  text: string;
  parts: NoticePart[];
}

/**
 * Builds a notice from a template in which "**" toggles strong and "{key}" inserts a value.
 * Values are inserted verbatim: a "**" inside a server's error text stays literal text.
 */
export function notice(template: string, values: Record<string, string | number> = {}): NoticeEvent {
  const parts: NoticePart[] = [];
  template.split("**").forEach((piece, i) => {
    const text = piece.replace(/\{(\w+)\}/g, (whole, key: string) => (key in values ? String(values[key]) : whole));
    if (text !== "") parts.push({ text, strong: i % 2 === 1 });
  });
  return { sink: "main", t: "notice", text: parts.map((p) => p.text).join(""), parts };
}
