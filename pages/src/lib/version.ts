// Version numbers as the releases write them: "1.0.10", "v1.2", "1.1.0-2".

function parts(version: string): number[] {
  const text = version.trim().replace(/^v/, "");
  return text.split(/[.-]/).map((part) => {
    const m = /^[0-9]+/.exec(part);
    return m ? Number(m[0]) : 0;
  });
}

/** Negative when a is older than b, zero when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}
