import { describe, expect, it } from "vitest";
import { planSave, saveFilters, serialise } from "./savePath";

describe("save path", () => {
  it.each([
    ["/x/photo-optimized.png", "png", "/x/photo-optimized.png", "png", false],
    ["/x/photo.WEBP", "png", "/x/photo.WEBP", "webp", false],
    ["/x/photo.jpg", "avif", "/x/photo.jpg", "avif", false],
    ["/x/photo", "webp", "/x/photo.webp", "webp", true],
    ["/x/.hidden", "png", "/x/.hidden.png", "png", true],
  ])("%s while the format is %s saves %s as %s", (chosen, current, path, format, appended) => {
    const plan = planSave(chosen, current);
    expect([plan.path, plan.format.id, plan.appended]).toEqual([path, format, appended]);
  });

  it("offers the current format's filter first", () => {
    expect(saveFilters("webp").map((f) => f.name)).toEqual(["WebP Image", "PNG Image", "AVIF Image"]);
  });
});

describe("serialised opens", () => {
  it("starts a task only when the one before has ended, failures included", async () => {
    const run = serialise();
    const log: string[] = [];
    let release!: () => void;
    const first = run(() => new Promise<void>((r) => { log.push("a start"); release = () => { log.push("a end"); r(); }; }));
    const second = run(async () => { log.push("b start"); throw new Error("b failed"); });
    const third = run(async () => { log.push("c start"); });
    await Promise.resolve();
    expect(log).toEqual(["a start"]);
    release();
    await first;
    await expect(second).rejects.toThrow("b failed");
    await third;
    expect(log).toEqual(["a start", "a end", "b start", "c start"]);
  });
});
