// xterm.js with its image add-on in headless Chromium, over a pseudo-terminal that runs the
// given command: the end-to-end tests' terminal table drives it through standard input.
//   node drive.mjs [--no-images] COMMAND...
// Prints "ready WIDTH HEIGHT" (the screen's size in pixels) once the page shows the
// terminal, then takes one request a line and answers each with a line:
//   key NAME   the key pressed in the page, as a person types it   -> "ok"
//   shot FILE  a PNG of the terminal's screen                       -> "ok"
//   text       the screen's characters, rows ended by line feeds,
//              as one line in URI encoding                          -> "ok TEXT"
//   quit       ends the command, the browser and the driver
import {spawn, execFileSync} from 'node:child_process';
import {dirname, join} from 'node:path';
import {createInterface} from 'node:readline';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {chromium} from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const images = process.argv[2] !== '--no-images';
const command = process.argv.slice(images ? 2 : 3);
if (command.length === 0) {
  process.stderr.write('usage: node drive.mjs COMMAND...\n');
  process.exit(2);
}

// Debian's Chromium, wherever PATH finds it (or CHROMIUM names it).
const browserPath =
    process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
// Playwright starts it headless with a fresh profile of its own; without the background
// networking the closed network refuses its connections.
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({executablePath: browserPath, args, headless: true});
const page = await browser.newPage({viewport: {width: 1400, height: 900}, deviceScaleFactor: 1});

let pty = null;
await page.exposeFunction('toPty', data => pty?.stdin.write(data));
await page.goto(pathToFileURL(join(here, 'page.html')).href + (images ? '' : '?images=no'));
const box = await page.evaluate(() => window.screenBox());
const width = Math.round(box.width), height = Math.round(box.height);

// The pseudo-terminal, 80x25 cells of the page's size, made by Python's pty module: the
// command's output goes to the page in order, what is typed there comes back. Named as the
// terminals that embed xterm.js name it.
pty = spawn('python3', ['-c', `
import os, pty, sys, fcntl, struct, termios
pid, fd = pty.fork()
if pid == 0:
    os.environ['TERM'] = 'xterm-256color'
    os.execvp(sys.argv[3], sys.argv[3:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, int(sys.argv[1]), int(sys.argv[2])))
os.set_blocking(0, False)
import selectors
sel = selectors.DefaultSelector()
sel.register(fd, selectors.EVENT_READ)
sel.register(0, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fd == fd:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b''
            if not data:
                sys.exit(0)
            os.write(1, data)
        else:
            data = os.read(0, 65536)
            if not data:
                os.kill(pid, 15)
                sys.exit(0)
            os.write(fd, data)
`, String(width), String(height), ...command], {stdio: ['pipe', 'pipe', 'inherit']});

let writes = Promise.resolve();
pty.stdout.on('data', chunk => {
  const base64 = chunk.toString('base64');
  writes = writes.then(() => page.evaluate(b => window.fromPty(b), base64)).catch(() => {});
});

process.stdout.write(`ready ${width} ${height}\n`);

async function finish(status) {
  pty.stdin.end();
  await browser.close().catch(() => {});
  process.exit(status);
}

const requests = createInterface({input: process.stdin});
for await (const line of requests) {
  const [verb, ...rest] = line.split(' ');
  const arg = rest.join(' ');
  if (verb === 'key') {
    await page.keyboard.press(arg);
  } else if (verb === 'shot') {
    await writes;
    await page.screenshot({path: arg, clip: box});
  } else if (verb === 'text') {
    await writes;
    const text = await page.evaluate(() => window.screenText());
    process.stdout.write(`ok ${encodeURIComponent(text)}\n`);
    continue;
  } else if (verb === 'quit') {
    break;
  }
  process.stdout.write('ok\n');
}
await finish(0);
