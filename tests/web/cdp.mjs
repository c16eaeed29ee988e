// A small client of the DevTools protocol: starts headless Chromium with its
// protocol on a pipe and drives one page.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export class Browser {
  // Starts the browser with a fresh profile.
  static async launch(executable) {
    const profile = mkdtempSync(join(tmpdir(), 'orb-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      '--remote-debugging-pipe',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    const proc = spawn(executable, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const browser = new Browser(proc, profile);
    try {
      const {targetInfos} = await within(30000, browser.send('Target.getTargets'), `starting ${executable}`);
      const blank = targetInfos.find(t => t.type === 'page');
      const {sessionId} = await browser.send('Target.attachToTarget', {targetId: blank.targetId, flatten: true});
      browser.page = await browser.attach(blank.targetId, sessionId);
      return browser;
    } catch (e) {
      proc.kill('SIGKILL');
      await browser.exited;
      rmSync(profile, {recursive: true, force: true});
      throw e;
    }
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.log = '';
    let buffer = '';
    proc.stderr.on('data', d => { this.log = (this.log + d).slice(-20000); });
    proc.stdio[4].on('data', chunk => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        this.dispatch(JSON.parse(buffer.slice(0, end)));
        buffer = buffer.slice(end + 1);
      }
    });
    const ended = (code, why) => {
      for (const {reject} of this.pending.values()) reject(new Error(`the browser ${why}`));
      this.pending.clear();
      return code;
    };
    this.exited = new Promise(resolve => {
      proc.on('exit', code => resolve(ended(code, `ended (${code})`)));
      proc.on('error', e => resolve(ended(-1, `could not start: ${e.message}`)));
    });
    this.proc.stdio[3].on('error', () => {});  // the browser is gone; the pending calls say so
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  // The next event of the browser (not of a page) with the method that satisfies test.
  event(method, test = () => true) {
    return new Promise(resolve => {
      const listener = m => {
        if (m.sessionId || m.method !== method || !test(m.params)) return;
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        resolve(m.params);
      };
      this.listeners.push(listener);
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.proc.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // The page of a target, driven through its session.
  async attach(targetId, sessionId) {
    const page = new Page(this, sessionId);
    page.targetId = targetId;
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  // Another tab, opened at url.
  async newPage(url) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = await this.attach(targetId, sessionId);
    await page.open(url);
    return page;
  }

  // Closes a tab as its user would: the page is left, then gone.
  async closePage(page) {
    await this.send('Target.setDiscoverTargets', {discover: true});
    const gone = this.event('Target.targetDestroyed', p => p.targetId === page.targetId);
    await this.send('Target.closeTarget', {targetId: page.targetId});
    await gone;
  }

  async close() {
    if (this.proc.exitCode !== null || this.proc.pid === undefined) {
      rmSync(this.profile, {recursive: true, force: true});
      return;
    }
    try {
      await Promise.race([this.send('Browser.close'), new Promise(r => setTimeout(r, 3000))]);
    } catch (e) {
      // already gone
    }
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
    rmSync(this.profile, {recursive: true, force: true});
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push(m => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled')
        this.console.push(m.params.args.map(a => a.value ?? a.description ?? '').join(' '));
      if (m.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + (m.params.exceptionDetails.exception?.description ??
          m.params.exceptionDetails.text));
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  // The next event of this page with the method.
  event(method) {
    return new Promise(resolve => {
      const listener = m => {
        if (m.sessionId !== this.sessionId || m.method !== method) return;
        this.browser.listeners.splice(this.browser.listeners.indexOf(listener), 1);
        resolve(m.params);
      };
      this.browser.listeners.push(listener);
    });
  }

  async open(url) {
    const loaded = this.event('Page.loadEventFired');
    const {errorText} = await this.send('Page.navigate', {url});
    if (errorText) throw new Error(`cannot open ${url}: ${errorText}`);
    await loaded;
  }

  // The value of a JavaScript expression (awaited when it is a promise).
  async evaluate(expression) {
    const {result, exceptionDetails} = await this.send('Runtime.evaluate',
      {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails)
      throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }
}

// Rejects after ms with the message.
export function within(ms, promise, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}
