// The network's rules for a new transaction once its inputs are found: output values, the fee
// at the relay rate, and every input's scripts run by @bsv/sdk's interpreter against the
// exact amount and script it spends. Each refusal is the text a Bitcoin SV node gives.
import { LockingScript, Spend } from '@bsv/sdk'
import { isDataScript } from './script_bytes.mjs'

// Mainnet after Genesis: signatures must carry SIGHASH_FORKID. Without explicit flags the SDK
// judges a version-1 transaction by pre-fork rules, so the flags are always given.
export const NETWORK_FLAGS = [
  'SIGHASH_FORKID', 'UTXO_AFTER_GENESIS', 'STRICTENC', 'DERSIG', 'LOW_S', 'NULLDUMMY', 'MINIMALDATA',
  'SIGPUSHONLY', 'CLEANSTACK'
]

export const WORDS = {
  missingInputs: 'Missing inputs',
  conflict: 'txn-mempool-conflict',
  script: 'mandatory-script-verify-flag-failed',
  fee: 'min relay fee not met',
  known: 'txn-already-known',
  decode: 'TX decode failed',
  noInputs: 'bad-txns-vin-empty',
  noOutputs: 'bad-txns-vout-empty',
  dust: 'dust',
  belowOut: 'bad-txns-in-belowout',
  duplicateInputs: 'bad-txns-inputs-duplicate'
}

// The smallest fee for a transaction of size bytes at rate satoshis per 1000 bytes.
export function minimumFee (size, rate) {
  return Math.ceil(size * rate / 1000)
}

// Output and fee rules; sources are the spent outputs in input order ({satoshis, script}).
// Returns the refusal text, or null.
export function policyRefusal (tx, size, sources, feeRate) {
  if (tx.outputs.length === 0) return WORDS.noOutputs
  let out = 0
  for (const o of tx.outputs) {
    const sats = Number(o.satoshis)
    const script = Buffer.from(o.lockingScript.toBinary())
    if (sats < 1 && !(sats === 0 && isDataScript(script))) return WORDS.dust
    out += sats
  }
  const inSum = sources.reduce((sum, s) => sum + s.satoshis, 0)
  if (inSum < out) return WORDS.belowOut
  const fee = inSum - out
  const need = minimumFee(size, feeRate)
  if (fee < need) return `${WORDS.fee} (fee ${fee} < ${need} for ${size} bytes)`
  return null
}

function spendFor (tx, sources, index) {
  const input = tx.inputs[index]
  return new Spend({
    sourceTXID: input.sourceTXID,
    sourceOutputIndex: input.sourceOutputIndex,
    sourceSatoshis: sources[index].satoshis,
    lockingScript: LockingScript.fromBinary([...sources[index].script]),
    transactionVersion: tx.version,
    otherInputs: tx.inputs.filter((_, j) => j !== index),
    outputs: tx.outputs,
    inputIndex: index,
    unlockingScript: input.unlockingScript,
    inputSequence: input.sequence,
    lockTime: tx.lockTime,
    verifyFlags: NETWORK_FLAGS
  })
}

// Runs every input's scripts; the refusal text of the first that fails, or null.
export function scriptRefusal (tx, sources) {
  for (let i = 0; i < tx.inputs.length; i++) {
    let why = ''
    try {
      if (spendFor(tx, sources, i).validate() !== true) why = 'script evaluated to false'
    } catch (err) {
      why = String(err?.message ?? err).split('\n')[0]
    }
    if (why) return `${WORDS.script} (input ${i}: ${why})`
  }
  return null
}
