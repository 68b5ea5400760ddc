// The platform's Node server client, unchanged and in its default gRPC mode,
// against FIRESTORE_EMULATOR_HOST: writes, reads, a transaction and live
// snapshots of a document, a collection and a filtered query. Prints one
// line per step: what a program using the client would see, without times,
// so two servers can be compared line by line.
//
// DROVANA_PROJECT: the project id; DROVANA_BEARER: the ID token to send
// (the platform's emulator takes "owner", the client's default).
'use strict';

const { Firestore, FieldValue } = require('@google-cloud/firestore');

const settings = { projectId: process.env.DROVANA_PROJECT };
if (process.env.DROVANA_BEARER) settings.customHeaders = { Authorization: 'Bearer ' + process.env.DROVANA_BEARER };
const db = new Firestore(settings);
const root = db.collection('nodeclient');

const lines = [];
const say = (line) => lines.push(line);
// Keys in order: servers may keep a document's fields in another order.
const sorted = (v) =>
  v && typeof v === 'object' && !Array.isArray(v)
    ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]))
    : Array.isArray(v) ? v.map(sorted) : v;
const text = (v) => JSON.stringify(sorted(v));
const data = (snap) => (snap.exists ? text(snap.data()) : 'missing');
const listing = (snap) => snap.docs.map((d) => `${d.id}${text(d.data())}`).join(' ');

// Each listener's latest snapshot; after a write, every listener must come
// to show what a read made then shows. In any order: the client orders a
// listener's documents by the query's own orderBy, the read by the
// platform's implicit order of an inequality filter as well.
const listeners = [];
const errors = [];
function listen(name, ref, show) {
  const l = { name, ref, show, shown: null };
  listeners.push(l);
  return ref.onSnapshot(
    (snap) => (l.shown = show(snap)),
    (error) => errors.push(`${name}: ${error.code} ${error.details || error.message}`));
}
const unordered = (shown) => (shown === null ? null : shown.split(' ').sort().join(' '));
async function caughtUp(step) {
  const expected = await Promise.all(listeners.map(async (l) => unordered(l.show(await l.ref.get()))));
  const deadline = Date.now() + 15000;
  while (!listeners.every((l, i) => unordered(l.shown) === expected[i]) && !errors.length) {
    if (Date.now() > deadline) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  for (const l of listeners) say(`${step} ${l.name}: ${l.shown === null ? 'nothing' : l.shown}`);
}

async function main() {
  const a = root.doc('a');
  const b = root.doc('b');
  const c = root.doc('c');
  await a.set({ n: 1, s: 'x' });
  await b.set({ n: 2, tags: ['t1'] });
  say(`get a: ${data(await a.get())}`);

  const stops = [
    listen('document', a, data),
    listen('collection', root, listing),
    listen('query', root.where('n', '>=', 2), listing),
  ];
  await caughtUp('first');

  await c.set({ n: 3, m: { k: true } });
  await caughtUp('set c');
  await a.update({ n: 5, s: FieldValue.delete() });
  await caughtUp('update a');
  await b.update({ n: 0, tags: FieldValue.arrayUnion('t2') });
  await caughtUp('b leaves the query');

  await db.runTransaction(async (tx) => {
    const snap = await tx.get(c);
    tx.update(c, { n: snap.get('n') + 10 });
  });
  say(`transaction c: ${data(await c.get())}`);
  await caughtUp('after the transaction');

  await b.delete();
  await caughtUp('delete b');
  say(`get b: ${data(await b.get())}`);
  say(`query n >= 2: ${listing(await root.where('n', '>=', 2).orderBy('n', 'desc').get())}`);
  try {
    await b.update({ n: 1 });
    say('update of a deleted document: accepted');
  } catch (e) {
    say(`update of a deleted document: ${e.code}`);
  }
  say(`batch get: ${(await db.getAll(a, b, c)).map(data).join(' ')}`);

  for (const stop of stops) stop();
  await Promise.all([a.delete(), c.delete()]);
  for (const e of errors) say(`listener error ${e}`);
  await db.terminate();
}

main().then(
  () => console.log(lines.join('\n')),
  (e) => {
    console.log(lines.join('\n'));
    console.log(`failed: ${e.code} ${e.details || e.message}`);
    process.exitCode = 1;
  });
