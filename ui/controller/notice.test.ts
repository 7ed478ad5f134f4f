import { describe, expect, it } from "vitest";
import { notice } from "./notice";

describe("client notices", () => {
  it("toggles strong at each ** and joins the text", () => {
    expect(notice("**Connecting** to {name} ({host}:{port})...", { name: "Veldrane3", host: "h", port: 4000 })).toEqual({
      sink: "main",
      t: "notice",
      text: "Connecting to Veldrane3 (h:4000)...",
      parts: [
        { text: "Connecting", strong: true },
        { text: " to Veldrane3 (h:4000)...", strong: false },
      ],
    });
  });

  it("never parses ** inside inserted values", () => {
    const n = notice("**Connection lost:** {reason} Press **Enter** to reconnect.", { reason: "a **b** c" });
    expect(n.parts).toEqual([
      { text: "Connection lost:", strong: true },
      { text: " a **b** c Press ", strong: false },
      { text: "Enter", strong: true },
      { text: " to reconnect.", strong: false },
    ]);
  });
});
