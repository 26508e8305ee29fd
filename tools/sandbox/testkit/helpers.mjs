// Shared pieces of the sandbox tests: a sandbox per test file, plain HTTP calls, and payments
// built and signed by @bsv/sdk.
import { createHash } from 'node:crypto'
import { Hash, LockingScript, P2PKH, Transaction, TransactionSignature, UnlockingScript } from '@bsv/sdk'
import { startSandbox } from '../lib/sandbox.mjs'
import { deriveKey } from '../lib/keys.mjs'
import { inscriptionScript, p2pkhScript } from '../lib/script_bytes.mjs'

export { deriveKey, inscriptionScript, p2pkhScript }

export async function call (method, url, doc, { signal } = {}) {
  const init = { method, signal }
  if (doc !== undefined) {
    init.body = typeof doc === 'string' ? doc : JSON.stringify(doc)
    init.headers = { 'Content-Type': 'application/json' }
  }
  const res = await fetch(url, init)
  const body = Buffer.from(await res.arrayBuffer())
  let parsed = null
  try { parsed = JSON.parse(body.toString('utf8')) } catch {}
  return { status: res.status, text: body.toString('utf8'), body, json: parsed }
}

// A started sandbox with the scenario loaded and shortcuts to each service.
export async function openSandbox (scenario = 'basic') {
  const running = await startSandbox({ scenario })
  const at = name => `http://127.0.0.1:${running.ports[name]}`
  const box = {
    running,
    woc: path => `${at('woc')}/v1/bsv/main${path}`,
    onesat: path => `${at('onesat')}${path}`,
    arc: path => `${at('arc')}${path}`,
    home: path => `${at('home')}${path}`,
    control: (method, name, doc) => call(method, `${running.control}/_sandbox/${name}`, doc),
    state: async () => (await call('GET', `${running.control}/_sandbox/state`)).json,
    reset: async (doc = {}) => {
      const answer = await box.control('POST', 'reset', doc)
      if (answer.status !== 200) throw new Error(`reset failed: ${answer.text}`)
      box.info = answer.json
      return answer.json
    },
    close: () => running.stop()
  }
  box.info = running.sb.info
  return box
}

export function walletNamed (info, name) {
  return info.wallets.find(w => w.name === name)
}

// The wallet's key record at a path.
export function keyAt (info, name, path) {
  return deriveKey(walletNamed(info, name).mnemonic, path)
}

// The unspent coins of an address in the state dump, largest first.
export function coinsOf (state, address) {
  return [...(state.utxos[address] ?? [])].sort((a, b) => b.satoshis - a.satoshis)
}

// A signed transaction. inputs: {txid, vout, satoshis, script (Buffer), key (PrivateKey),
// signSatoshis (what the signature commits to; the real amount unless a test wants it off)};
// outputs: {satoshis, script (Buffer)}.
export async function signedTx (inputs, outputs) {
  const tx = new Transaction()
  for (const input of inputs) {
    const lockingScript = LockingScript.fromBinary([...input.script])
    tx.addInput({
      sourceTXID: input.txid,
      sourceOutputIndex: input.vout,
      unlockingScriptTemplate: new P2PKH().unlock(input.key, 'all', false, input.signSatoshis ?? input.satoshis,
        lockingScript),
      sequence: 0xffffffff
    })
  }
  for (const output of outputs) {
    tx.addOutput({ satoshis: output.satoshis, lockingScript: LockingScript.fromBinary([...output.script]) })
  }
  await tx.sign()
  const hex = tx.toHex()
  return { hex, txid: tx.id('hex'), size: hex.length / 2 }
}

// An unlocking template that signs with SIGHASH_ALL alone, without SIGHASH_FORKID: the digest
// of the original scheme, which Bitcoin SV refuses and pre-fork rules take.
function unlockWithoutForkId (input) {
  const scope = TransactionSignature.SIGHASH_ALL
  return {
    sign: async (tx, inputIndex) => {
      const preimage = TransactionSignature.format({
        sourceTXID: input.txid,
        sourceOutputIndex: input.vout,
        sourceSatoshis: input.satoshis,
        transactionVersion: tx.version,
        otherInputs: tx.inputs.filter((_, j) => j !== inputIndex),
        outputs: tx.outputs,
        inputIndex,
        subscript: LockingScript.fromBinary([...input.script]),
        inputSequence: 0xffffffff,
        lockTime: tx.lockTime,
        scope
      })
      const raw = input.key.sign(Hash.sha256(preimage))
      const sig = new TransactionSignature(raw.r, raw.s, scope).toChecksigFormat()
      const pub = input.key.toPublicKey().encode(true)
      return new UnlockingScript([{ op: sig.length, data: sig }, { op: pub.length, data: pub }])
    },
    estimateLength: async () => 108
  }
}

// A one-input transaction signed without SIGHASH_FORKID; the input as for signedTx.
export async function signedWithoutForkId (input, outputs) {
  const tx = new Transaction()
  tx.addInput({
    sourceTXID: input.txid, sourceOutputIndex: input.vout, sequence: 0xffffffff,
    unlockingScriptTemplate: unlockWithoutForkId(input)
  })
  for (const output of outputs) {
    tx.addOutput({ satoshis: output.satoshis, lockingScript: LockingScript.fromBinary([...output.script]) })
  }
  await tx.sign()
  return { hex: tx.toHex(), txid: tx.id('hex'), tx }
}

// A payment from one P2PKH coin: amount to the payee, the rest less the fee back to the payer.
export async function payment ({ coin, key, payee, amount, fee = 200, signSatoshis }) {
  const change = coin.satoshis - amount - fee
  const outputs = [{ satoshis: amount, script: p2pkhScript(payee) }]
  if (change > 0) outputs.push({ satoshis: change, script: p2pkhScript(key.address) })
  return signedTx([{ ...coin, script: p2pkhScript(key.address), key: key.privateKey, signSatoshis }], outputs)
}

export function hashesToTxid (hex) {
  const once = createHash('sha256').update(Buffer.from(hex, 'hex')).digest()
  return Buffer.from(createHash('sha256').update(once).digest()).reverse().toString('hex')
}

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms))
