// xterm.js as the program's terminal: a headless xterm.js Terminal fed by a node-pty pseudo
// terminal, which takes what the terminal sends back (its answers through onData) and the
// keys typed into it.
//
//     node host.js COLUMNS ROWS COMMAND...
//
// Driven by one JSON request a line on standard input, each answered by one JSON line on
// standard output:
//   {"op": "type", "text": T}     T typed, as by the user (the terminal sends it on)
//   {"op": "key", "name": N}      a key, sent as xterm.js sends it in the terminal's modes
//   {"op": "screen"}              {"rows": [...], "cursor": [row, column] from 1,
//                                  "shown": the cursor visible, "exited": status or null}
//   {"op": "resize", "columns": C, "rows": R}
// The pseudo terminal's process is killed when standard input ends.
"use strict";
const pty = require("node-pty");
const { Terminal } = require("@xterm/headless");
const readline = require("readline");

const [columns, rows] = process.argv.slice(2, 4).map(Number);
const command = process.argv.slice(4);
const terminal = new Terminal({ cols: columns, rows: rows, allowProposedApi: true });
const child = pty.spawn(command[0], command.slice(1), {
  name: "xterm-256color", cols: columns, rows: rows, cwd: process.cwd(), env: process.env,
});
let exited = null;
child.onData((data) => terminal.write(data));
child.onExit(({ exitCode, signal }) => { exited = signal ? 128 + signal : exitCode; });
terminal.onData((data) => { if (exited === null) child.write(data); });

// The keys as xterm.js's keyboard handler sends them (legacy mode); Home and End follow
// the cursor keys' application mode, as in xterm.
function keyBytes(name) {
  const ss3 = terminal.modes.applicationCursorKeysMode;
  const table = {
    Home: ss3 ? "\x1bOH" : "\x1b[H", End: ss3 ? "\x1bOF" : "\x1b[F",
    Left: ss3 ? "\x1bOD" : "\x1b[D", Right: ss3 ? "\x1bOC" : "\x1b[C",
    IC: "\x1b[2~", DC: "\x1b[3~", BSpace: "\x7f", Tab: "\t", Escape: "\x1b", Enter: "\r",
    "C-Left": "\x1b[1;5D", "C-Right": "\x1b[1;5C", "C-End": "\x1b[1;5F",
  };
  if (name in table) return table[name];
  const ctrl = /^C-([a-z])$/.exec(name);
  if (ctrl) return String.fromCharCode(ctrl[1].charCodeAt(0) - 96);
  throw new Error("no key " + name);
}

function screen() {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let i = 0; i < terminal.rows; i++) {
    const line = buffer.getLine(buffer.viewportY + i);
    lines.push(line ? line.translateToString(true) : "");
  }
  // whether the cursor is shown: xterm.js keeps DECTCEM in its core service only
  const shown = !terminal._core.coreService.isCursorHidden;
  return { rows: lines, cursor: [buffer.cursorY + 1, buffer.cursorX + 1], shown: shown,
           exited: exited };
}

function answer(value) {
  process.stdout.write(JSON.stringify(value) + "\n");
}

const requests = readline.createInterface({ input: process.stdin });
requests.on("line", (line) => {
  const request = JSON.parse(line);
  try {
    if (request.op === "type") {
      terminal.input(request.text, true);
      answer({});
    } else if (request.op === "key") {
      terminal.input(keyBytes(request.name), true);
      answer({});
    } else if (request.op === "screen") {
      // Whatever the terminal has been given is parsed before the screen is read.
      terminal.write("", () => answer(screen()));
    } else if (request.op === "resize") {
      terminal.resize(request.columns, request.rows);
      child.resize(request.columns, request.rows);
      answer({});
    } else {
      answer({ error: "no op " + request.op });
    }
  } catch (error) {
    answer({ error: String(error) });
  }
});
requests.on("close", () => {
  if (exited === null) child.kill("SIGKILL");
  process.exit(0);
});
