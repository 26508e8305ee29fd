// Checks one half-signed buy offer on its own with @bsv/sdk: the seller's lot is input 0 and
// unsigned, every other input is a buyer coin whose signature (SIGHASH_ALL|FORKID) the SDK's
// interpreter accepts, the outputs are exactly the expected ones (scripts built here by the
// SDK, transfer bodies compared byte for byte) followed by at most one change output, and the
// fee covers 100 sat/kB of the size the offer has once the seller signed the lot.
// Reads JSON on stdin:
//   {"tx": hex, "lot": {"txid", "vout"},
//    "sources": [{"satoshis", "locking_script"}, ...]  (one per input, the lot first),
//    "expect": [{"satoshis", "p2pkh": address} | {"satoshis", "transfer_to": address, "transfer_json": text}],
//    "change": address, "fee_per_kb": 100}
// Exits 0 when every check passes, 1 with the failures on stderr otherwise.
import { readFileSync } from 'node:fs'
import { LockingScript, OP, P2PKH, Spend, Transaction, UnlockingScript, Utils } from '@bsv/sdk'

const STRICT_FLAGS = [
  'SIGHASH_FORKID', 'LOW_S', 'STRICTENC', 'DERSIG', 'MINIMALDATA', 'NULLDUMMY', 'CLEANSTACK', 'SIGPUSHONLY',
  'UTXO_AFTER_GENESIS'
]
const SIGHASH_ALL_FORKID = 0x41
// The most a P2PKH unlocking script adds: push(73-byte signature) push(33-byte key).
const SELLER_SIGNATURE_BYTES = 107

const failures = []
function check (ok, what) {
  if (!ok) failures.push(what)
  return ok
}

function transferScript (address, body) {
  const script = new P2PKH().lock(address)
  script.writeOpCode(OP.OP_FALSE).writeOpCode(OP.OP_IF)
  script.writeBin(Utils.toArray('ord', 'utf8'))
  script.writeOpCode(OP.OP_1).writeBin(Utils.toArray('application/bsv-20', 'utf8'))
  script.writeOpCode(OP.OP_0).writeBin(Utils.toArray(body, 'utf8'))
  script.writeOpCode(OP.OP_ENDIF)
  return script
}

// The body pushed after OP_0 inside the output's envelope, as text; null when there is none.
function envelopeBody (script) {
  const chunks = script.chunks
  for (let i = 0; i + 1 < chunks.length; i++) {
    if (chunks[i].op === OP.OP_0 && chunks[i + 1].data && i > 2) return Utils.toUTF8(chunks[i + 1].data)
  }
  return null
}

function checkTransferBody (text, index) {
  let body
  try {
    body = JSON.parse(text)
  } catch {
    return check(false, `output ${index}: transfer body is not JSON`)
  }
  const keys = Object.keys(body)
  check(JSON.stringify(keys) === JSON.stringify([...keys].sort()), `output ${index}: keys not in byte order`)
  check(body.p === 'bsv-20' && body.op === 'transfer', `output ${index}: not a bsv-20 transfer`)
  check(typeof body.id === 'string' && /^[0-9a-f]{64}_\d+$/.test(body.id), `output ${index}: bad token id`)
  check(typeof body.amt === 'string' && /^[1-9]\d*$/.test(body.amt), `output ${index}: bad amount`)
  check(keys.every(k => typeof body[k] === 'string' && body[k] !== ''), `output ${index}: empty or non-text value`)
}

function checkInputs (tx, request) {
  const lot = tx.inputs[0]
  check(lot.sourceTXID === request.lot.txid && lot.sourceOutputIndex === request.lot.vout, 'input 0 is not the lot')
  check(lot.unlockingScript.toBinary().length === 0, 'input 0 carries an unlocking script')
  for (const input of tx.inputs) check(input.sequence === 0xffffffff, 'an input sequence is not final')
  for (let i = 1; i < tx.inputs.length; i++) {
    const input = tx.inputs[i]
    check(!(input.sourceTXID === request.lot.txid && input.sourceOutputIndex === request.lot.vout),
      `input ${i} spends the lot again`)
    const chunks = input.unlockingScript.chunks
    if (!check(chunks.length === 2 && chunks[0].data && chunks[1].data, `input ${i}: not <sig> <pubkey>`)) continue
    const sig = chunks[0].data
    check(sig[sig.length - 1] === SIGHASH_ALL_FORKID, `input ${i}: sighash byte is not 0x41`)
    for (const flags of [undefined, STRICT_FLAGS]) {
      try {
        const spend = new Spend({
          sourceTXID: input.sourceTXID,
          sourceOutputIndex: input.sourceOutputIndex,
          sourceSatoshis: request.sources[i].satoshis,
          lockingScript: LockingScript.fromHex(request.sources[i].locking_script),
          transactionVersion: tx.version,
          otherInputs: tx.inputs.filter((_, j) => j !== i),
          outputs: tx.outputs,
          inputIndex: i,
          unlockingScript: UnlockingScript.fromHex(input.unlockingScript.toHex()),
          inputSequence: input.sequence,
          lockTime: tx.lockTime,
          ...(flags === undefined ? {} : { verifyFlags: flags })
        })
        check(spend.validate() === true, `input ${i}: signature not valid`)
      } catch (err) {
        check(false, `input ${i}: signature not valid (${err.message.split('\n')[0]})`)
      }
    }
  }
}

function checkOutputs (tx, request) {
  const expect = request.expect
  const extra = tx.outputs.length - expect.length
  if (!check(extra === 0 || extra === 1, `expected ${expect.length} outputs and change, got ${tx.outputs.length}`)) {
    return
  }
  expect.forEach((want, i) => {
    const out = tx.outputs[i]
    check(out.satoshis === want.satoshis, `output ${i}: ${out.satoshis} sats, expected ${want.satoshis}`)
    const script = want.p2pkh ? new P2PKH().lock(want.p2pkh) : transferScript(want.transfer_to, want.transfer_json)
    check(out.lockingScript.toHex() === script.toHex(), `output ${i}: script differs`)
    if (want.transfer_json) {
      const body = envelopeBody(out.lockingScript)
      check(body === want.transfer_json, `output ${i}: transfer body ${body}`)
      if (body !== null) checkTransferBody(body, i)
    }
  })
  if (extra === 1) {
    const change = tx.outputs[expect.length]
    check(change.lockingScript.toHex() === new P2PKH().lock(request.change).toHex(), 'change is not to the main address')
    check(change.satoshis >= 1, 'change below 1 sat')
  }
}

function checkFee (tx, request) {
  const inputs = request.sources.reduce((sum, s) => sum + s.satoshis, 0)
  const outputs = tx.outputs.reduce((sum, o) => sum + o.satoshis, 0)
  const finalSize = tx.toBinary().length + SELLER_SIGNATURE_BYTES
  const needed = Math.ceil(finalSize * request.fee_per_kb / 1000)
  check(inputs - outputs >= needed, `fee ${inputs - outputs} below ${needed} for ${finalSize} bytes`)
  console.log(`fee ${inputs - outputs} sats for a final size of ${finalSize} bytes (at least ${needed})`)
}

function main () {
  const request = JSON.parse(readFileSync(0, 'utf8'))
  const tx = Transaction.fromHex(request.tx)
  check(tx.toHex() === request.tx, 'the offer is not lower-case hex that the SDK writes back the same')
  check(tx.version === 1 && tx.lockTime === 0, 'version or lock time')
  if (check(tx.inputs.length === request.sources.length && tx.inputs.length >= 2,
    `${tx.inputs.length} inputs for ${request.sources.length} sources`)) {
    checkInputs(tx, request)
    checkFee(tx, request)
  }
  checkOutputs(tx, request)
  for (const f of failures) console.error(f)
  console.log(`${tx.inputs.length} inputs, ${tx.outputs.length} outputs, ${failures.length} failed checks`)
  return failures.length === 0 ? 0 : 1
}

process.exitCode = main()
