// A client's selection reply resolved against the items of the package it answers.
import { stemOf } from '../culling/frameModel';

export interface PackageItem {
  position: number;
  itemId: string;
}

export interface ReplyPartInput {
  part: number;
  names: readonly string[];
  numbers: readonly number[];
  note: string | null;
}

export interface ResolvedSelection {
  parts: { part: number; names: string[]; note: string | null }[];
  /** The distinct chosen item ids of all parts, in item position order. */
  chosen: string[];
  notFound: string[];
  outside: number[];
}

export function resolveSelection(items: readonly PackageItem[], byPart: readonly ReplyPartInput[]): ResolvedSelection {
  const byPosition = new Map(items.map((i) => [i.position, i.itemId]));
  const byId = new Set(items.map((i) => i.itemId));
  const byStem = new Map<string, string | null>();
  for (const item of items) {
    const stem = stemOf(item.itemId);
    const seen = byStem.get(stem);
    // A stem shared by two different items names neither.
    byStem.set(stem, seen === undefined || seen === item.itemId ? item.itemId : null);
  }
  const resolveName = (name: string): string | null => (byId.has(name) ? name : (byStem.get(stemOf(name)) ?? null));
  const notFound = new Set<string>();
  const outside = new Set<number>();
  const chosen = new Set<string>();
  const parts = byPart.map((p) => {
    const names = new Set<string>();
    for (const n of p.numbers) {
      const id = byPosition.get(n);
      if (id === undefined) outside.add(n);
      else names.add(id);
    }
    for (const name of p.names) {
      const id = resolveName(name);
      if (id === null) notFound.add(name);
      else names.add(id);
    }
    for (const id of names) chosen.add(id);
    return { part: p.part, names: [...names], note: p.note };
  });
  const order = new Map(items.map((i) => [i.itemId, i.position]));
  return {
    parts,
    chosen: [...chosen].sort((a, b) => (order.get(a) ?? 0) - (order.get(b) ?? 0)),
    notFound: [...notFound],
    outside: [...outside].sort((a, b) => a - b),
  };
}
