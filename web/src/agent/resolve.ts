// Finding one item (a flow) from the reference an agent wrote: an exact id, an exact name, or,
// where the action is not destructive, a part of either that only one item has.

export interface Named {
  id: string;
  name: string;
}

function listed(items: readonly Named[]): string {
  return items.length === 0 ? "none" : items.map((i) => `${i.name} (${i.id})`).join(", ");
}

export function resolveByIdOrName<T extends Named>(items: readonly T[], reference: string, label: string, exact: boolean): T {
  const ref = reference.trim();
  if (ref === "") throw new Error(`missing ${label} reference (id or name).`);
  const byId = items.filter((i) => i.id === ref);
  if (byId.length === 1) return byId[0];
  const byName = items.filter((i) => i.name === ref);
  if (byName.length === 1) return byName[0];
  if (exact) {
    if (byName.length > 1)
      throw new Error(`ambiguous ${label} "${ref}" — ${byName.length} share that exact name. Use the exact id. Available: ${listed(items)}.`);
    throw new Error(`no ${label} has the exact id or name "${ref}" (destructive actions don't accept partial matches). Available: ${listed(items)}.`);
  }
  const lower = ref.toLowerCase();
  const partial = items.filter((i) => i.name.toLowerCase().includes(lower) || i.id.toLowerCase().includes(lower));
  if (partial.length === 1) return partial[0];
  if (partial.length === 0) throw new Error(`no ${label} matches "${ref}". Available: ${listed(items)}.`);
  throw new Error(`ambiguous ${label} "${ref}" — matches: ${listed(partial)}. Use the exact id.`);
}
