// Runs @bsv/sdk's script interpreter (Spend) over every input of a signed transaction.
// Reads JSON on stdin: {"tx": raw hex, "inputs": [{"satoshis": n, "locking_script": hex}, ...]}
// (the source output of each input, in input order). Exits 0 only when every input validates,
// both under the default rules for a version-1 transaction and under explicit strict flags.
import { readFileSync } from 'node:fs'
import { Spend, Transaction, LockingScript, UnlockingScript } from '@bsv/sdk'

const STRICT_FLAGS = [
  'SIGHASH_FORKID', 'LOW_S', 'STRICTENC', 'DERSIG', 'MINIMALDATA', 'NULLDUMMY', 'CLEANSTACK', 'SIGPUSHONLY',
  'UTXO_AFTER_GENESIS'
]

function validateInput (tx, sources, index, verifyFlags) {
  const input = tx.inputs[index]
  const source = sources[index]
  const spend = new Spend({
    sourceTXID: input.sourceTXID,
    sourceOutputIndex: input.sourceOutputIndex,
    sourceSatoshis: source.satoshis,
    lockingScript: LockingScript.fromHex(source.locking_script),
    transactionVersion: tx.version,
    otherInputs: tx.inputs.filter((_, j) => j !== index),
    outputs: tx.outputs,
    inputIndex: index,
    unlockingScript: UnlockingScript.fromHex(input.unlockingScript.toHex()),
    inputSequence: input.sequence,
    lockTime: tx.lockTime,
    ...(verifyFlags === undefined ? {} : { verifyFlags })
  })
  return spend.validate()
}

function main () {
  const request = JSON.parse(readFileSync(0, 'utf8'))
  const tx = Transaction.fromHex(request.tx)
  if (tx.toHex() !== request.tx.toLowerCase()) {
    console.error('the SDK does not serialise the parsed transaction to the same bytes')
    return 1
  }
  if (tx.inputs.length !== request.inputs.length || tx.inputs.length === 0) {
    console.error(`expected ${request.inputs.length} inputs, the transaction has ${tx.inputs.length}`)
    return 1
  }
  let failed = 0
  for (let i = 0; i < tx.inputs.length; i++) {
    for (const flags of [undefined, STRICT_FLAGS]) {
      const rules = flags === undefined ? 'default rules' : 'strict flags'
      try {
        if (validateInput(tx, request.inputs, i, flags) !== true) throw new Error('validate() returned false')
        console.log(`input ${i} (${rules}): valid`)
      } catch (err) {
        failed++
        console.error(`input ${i} (${rules}): ${err.message.split('\n')[0]}`)
      }
    }
  }
  console.log(`${tx.inputs.length} inputs, ${failed} failed validations`)
  return failed === 0 ? 0 : 1
}

process.exitCode = main()
