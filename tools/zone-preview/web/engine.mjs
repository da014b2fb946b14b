// The preview's engine in WebAssembly (zone-preview-engine.wasm) for Node.js and a page: give
// it the scenery's text and its sound files' bytes, a path (a path file, a straight pass or
// single positions), run it, and read what zone-preview.exe would print and the figures of
// each step.
//
//   const engine = await Engine.load(bytes);
//   engine.addFile('harbour.scn', text); engine.addFile('bell.wav', bytes); ...
//   const out = engine.run({ scenery: 'harbour.scn', path: 'harbour-path.csv' });
//   out.status, out.listing, out.table, out.summary; engine.figures().standing[k]
//   engine.hear(50.362, -4.142, 0).volume
//   engine.fileKind('harbour-path.csv') -> { kind: 'path', format: 'csv' }; engine.pathFormats()
//   engine.pathPoints('harbour-path.csv').points: [timeS, lat, lon, altFt, ...]
//   engine.startLive({ scenery: 'harbour.scn' }); engine.move(50.0, -5.0, 200).volumeText
import { wasiImports, WasiExit } from './wasi.mjs';

const TEXTS = ['listing', 'table', 'summary', 'plot', 'map', 'fault'];
const SETUP_TEXT = 6;
const MOVE_TEXT = 7;
const SCENERY_TEXT = 8;
const TABLE_LINES_TEXT = 9;
const PATH_TEXTS = { listing: 10, pointName: 11, startUtc: 12 };
const FIXES_TEXT = 13;
const UNHEARD_TEXT = 14;
// zp_file_kind's answers from 0; from PATH_KIND on, a path of each format of pathFormats().
const FILE_KINDS = ['unknown', 'sound', 'scenery'];
const PATH_KIND = 3;
const FLAGS = { check: 1, strict: 2, noTable: 4, drawings: 8, rows: 16 };

export class Engine {
  static async load(bytes) {
    return new Engine(await WebAssembly.compile(bytes));
  }

  // module: a compiled WebAssembly.Module. sinks: where the program's own standard output and
  // error go ({ stdout(text), stderr(text) }); it writes there only on a fault of its own.
  constructor(module, sinks = {}) {
    let memory = null;
    const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasiImports(() => memory, sinks) });
    this.exports = instance.exports;
    memory = this.exports.memory;
    this.exports._initialize();
    this.decoder = new TextDecoder();
    this.encoder = new TextEncoder();
  }

  // Bytes into the engine's memory for the length of one call.
  withBytes(bytes, call) {
    const e = this.exports;
    const at = e.zp_alloc(bytes.length);
    try {
      new Uint8Array(e.memory.buffer, at, bytes.length).set(bytes);
      return call(at, bytes.length);
    } finally {
      e.zp_free(at);
    }
  }

  withText(text, call) {
    return this.withBytes(this.encoder.encode(text), call);
  }

  // A file under the name the scenery or the path names it by; text or bytes.
  addFile(name, content) {
    const bytes = typeof content === 'string' ? this.encoder.encode(content) : content;
    this.withText(name, (n, nSize) => this.withBytes(bytes, (d, dSize) => this.exports.zp_add_file(n, nSize, d, dSize)));
  }

  clearFiles() {
    this.exports.zp_clear_files();
  }

  // What a file given with addFile is, from its content as the engine tells it: { kind, format }
  // with kind 'sound', 'scenery', 'path' (format one of pathFormats()) or 'unknown' (format
  // null but for a path); null when no file of that name was given. A name counts only where
  // the content does not tell, for the format the engine reads that content with.
  fileKind(name) {
    const code = this.withText(name, (n, nSize) => this.exports.zp_file_kind(n, nSize));
    if (code < 0) return null;
    return code < PATH_KIND ? { kind: FILE_KINDS[code], format: null } : { kind: 'path', format: this.pathFormats()[code - PATH_KIND] };
  }

  // The path formats the engine reads, by the words fileKind gives them: ['gpx', 'kml', ...].
  pathFormats() {
    if (!this.formats) {
      const e = this.exports;
      this.formats = [];
      for (let at = e.zp_path_format(0); at; at = e.zp_path_format(this.formats.length)) {
        const bytes = new Uint8Array(e.memory.buffer, at);
        this.formats.push(this.decoder.decode(bytes.subarray(0, bytes.indexOf(0))));
      }
    }
    return this.formats;
  }

  // A path file given with addFile as a run reads it with the path options (setPathOptions),
  // before any run: status 0 read or 2 refused; listing its findings and verdict as a check
  // lists them; points, a copy, four numbers a step: timeS, lat, lon, altFt (the run's steps,
  // none when refused); count the steps; pointName what the file calls a point ('row',
  // 'point', 'fix'); startUtc the first step's clock time when the file gives the day ('' if not).
  pathPoints(name) {
    const e = this.exports;
    const status = this.withText(name, (n, nSize) => e.zp_path_points(n, nSize));
    const count = e.zp_path_point_count();
    return {
      status,
      listing: this.text(PATH_TEXTS.listing),
      points: count ? new Float64Array(e.memory.buffer, e.zp_path_point_values(), 4 * count).slice() : new Float64Array(0),
      count,
      pointName: this.text(PATH_TEXTS.pointName),
      startUtc: this.text(PATH_TEXTS.startUtc),
    };
  }

  // The path of runs that name no path file: from and to as [lat, lon, altFt].
  setPass({ from, to, speedKt, stepS = 1 }) {
    this.exports.zp_set_pass(from[0], from[1], from[2] ?? 0, to[0], to[1], to[2] ?? 0, speedKt, stepS);
  }

  // ... or a route through waypoints [lat, lon, altFt] at a ground speed, one step every stepS
  // seconds along each leg.
  setRoute({ waypoints, speedKt, stepS = 1 }) {
    const values = new Float64Array(waypoints.map((w) => [w[0], w[1], w[2] ?? 0]).flat());
    this.withBytes(new Uint8Array(values.buffer), (at) => this.exports.zp_set_route(at, waypoints.length, speedKt, stepS));
  }

  // ... or a hover at [lat, lon, altFt] for durationS seconds.
  setHover({ at, durationS, stepS = 1 }) {
    this.exports.zp_set_hover(at[0], at[1], at[2] ?? 0, durationS, stepS);
  }

  // How path files are read: timed by their ground distance at speedKt when above 0 (as
  // --speed), the GPX track from 1 (0: the first).
  setPathOptions({ speedKt = 0, track = 0 } = {}) {
    this.exports.zp_set_path_options(speedKt, track);
  }

  // ... or single positions, each [timeS, lat, lon, altFt], times increasing.
  setPositions(positions) {
    const values = new Float64Array(positions.flat());
    this.withBytes(new Uint8Array(values.buffer), (at) => this.exports.zp_set_positions(at, positions.length));
  }

  // status is zone-preview.exe's exit status for the same input: 0 done, 1 the plug-in failed
  // (fault says how), 2 bad input (listing says what; nothing ran). A check's findings and
  // verdict are its listing.
  // rows keeps what the table's rows are made from, to be asked for with tableLines() without
  // the whole table's text.
  run({ scenery, path = '', check = false, strict = false, table = true, drawings = false, rows = false, loadRadiusNm = 0 }) {
    const flags = (check ? FLAGS.check : 0) | (strict ? FLAGS.strict : 0) | (table ? 0 : FLAGS.noTable) |
      (drawings ? FLAGS.drawings : 0) | (rows ? FLAGS.rows : 0);
    const status = this.withText(scenery, (s, sSize) =>
      this.withText(path, (p, pSize) => this.exports.zp_run(s, sSize, p, pSize, flags, loadRadiusNm)));
    const out = { status };
    TEXTS.forEach((name, which) => { out[name] = this.text(which); });
    return out;
  }

  // The last run's findings of the scenery file that have a position, in the listing's order:
  // [{ line, column, message, fixes: [{ line, column, length, replacement, what }] }], where
  // each fix replaces length bytes of the file from line and column (bytes from 1, a
  // byte-order mark counted) by replacement (length 0 inserts); fixes is empty for most.
  fixes() {
    const text = this.text(FIXES_TEXT);
    return text ? JSON.parse(text) : [];
  }

  // Why each entry of the last run was never heard, as the CLI's map says it: one text per
  // entry, '' where it was heard or has no place.
  unheard() {
    this.exports.zp_unheard();
    return JSON.parse(this.text(UNHEARD_TEXT) || '[]');
  }

  // The last run's plot for the window t0 to t1 seconds (the whole run without one).
  plot(t0 = 0, t1 = 0) {
    this.exports.zp_plot_window(t0, t1);
    return this.text(3);
  }

  text(which) {
    const e = this.exports;
    const size = e.zp_text_size(which);
    return size ? this.decoder.decode(new Uint8Array(e.memory.buffer, e.zp_text(which), size)) : '';
  }

  // The table of the last run made with rows: its header, how many lines follow it, how many
  // of those are the set-up's comments (which come before the header in the table's text) and
  // the line of each step's row (stepLine[k]).
  tableIndex() {
    const e = this.exports;
    const steps = e.zp_steps();
    const count = e.zp_table_line_count();
    e.zp_table_header();
    return {
      header: this.text(TABLE_LINES_TEXT).replace(/\n$/, ''),
      count,
      setup: e.zp_table_setup_lines(),
      stepLine: count && steps ? new Uint32Array(e.memory.buffer, e.zp_table_step_lines(), steps).slice() : new Uint32Array(0),
    };
  }

  // Lines first to first + count - 1 after the header, without their newlines.
  tableLines(first, count) {
    this.exports.zp_table_lines(first, count);
    const text = this.text(TABLE_LINES_TEXT);
    return text ? text.slice(0, -1).split('\n') : [];
  }

  // The last run's figures, copied out: per step time, user [lat, lon, altFt], standing volume
  // (NaN before any sound), driver (the place that set it, -1 before any); distance[step *
  // places + place] in feet (NaN where the plug-in did not ask).
  figures() {
    const e = this.exports;
    const steps = e.zp_steps();
    const places = e.zp_places();
    const copy = (Type, at, count) => (count ? new Type(e.memory.buffer, at, count).slice() : new Type(0));
    return {
      steps,
      places,
      time: copy(Float64Array, e.zp_time(), steps),
      user: copy(Float64Array, e.zp_user(), 3 * steps),
      standing: copy(Float32Array, e.zp_standing(), steps),
      driver: copy(Int32Array, e.zp_driver(), steps),
      distance: copy(Float32Array, e.zp_distance(), steps * places),
      inRange: copy(Uint8Array, e.zp_in_range(), steps * places),
    };
  }

  // The last run's mixer sounds in the order loaded: name (the file), loadStep, and volume[k]
  // after step loadStep + k.
  sounds() {
    const e = this.exports;
    const steps = e.zp_steps();
    const out = [];
    for (let i = 0; i < e.zp_sounds(); i++) {
      const at = e.zp_sound_name(i);
      const bytes = new Uint8Array(e.memory.buffer, at);
      const name = this.decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
      const loadStep = e.zp_sound_load_step(i);
      const count = steps - loadStep;
      out.push({ name, loadStep, volume: count > 0 ? new Float32Array(e.memory.buffer, e.zp_sound_volume(i), count).slice() : new Float32Array(0) });
    }
    return out;
  }

  // What is heard standing at one place: a run of one step there. volume is the standing
  // volume (NaN: none), place the place that set it (-1: none).
  hear(lat, lon, altFt = 0, { scenery, loadRadiusNm = 0 }) {
    this.setPositions([[0, lat, lon, altFt]]);
    const out = this.run({ scenery, table: false, loadRadiusNm });
    if (out.status !== 0) return { ...out, volume: NaN, place: -1 };
    const f = this.figures();
    return { ...out, volume: f.standing[0], place: f.driver[0], distance: f.distance };
  }

  // A live session: the plug-in loaded and set up once, then one update per move with its
  // state kept between them. status as run()'s (0 set up); setup is the set-up's lines;
  // scenery { objects: [{ kind, line, rangeFt, dist, name, comment }], entries: [{ object, line, column, text, place, sound }],
  // sounds } also when the scenery has errors (null when it was not given).
  startLive({ scenery, loadRadiusNm = 0 }) {
    const status = this.withText(scenery, (s, sSize) => this.exports.zp_live_start(s, sSize, loadRadiusNm));
    this.liveTime = -1;
    const sceneryText = this.text(SCENERY_TEXT);
    return { status, listing: this.text(0), fault: this.text(5), setup: this.text(SETUP_TEXT),
      scenery: sceneryText ? JSON.parse(sceneryText) : null };
  }

  // One step of the live session with the listener there, a second after the last (or at
  // timeS); null when no session runs. The step: step, time, standing (null: no sound yet),
  // volumeText, driver (-1: none), served, distance[place] (null: not asked), inRange (the
  // places), alive (the objects created and not destroyed), sound (the file heard, '' for none),
  // calls, lifecycle [{ object, created, calls }].
  move(lat, lon, altFt = 0, timeS = this.liveTime + 1) {
    if (this.exports.zp_live_move(timeS, lat, lon, altFt) !== 0) return null;
    this.liveTime = timeS;
    return JSON.parse(this.text(MOVE_TEXT));
  }

  // Many steps of the live session at once, each [timeS, lat, lon, altFt] (a flat
  // Float64Array of four numbers a step also serves), times increasing: the last step as
  // move() gives it, null when no session runs or a time does not come after the last (the
  // steps before that one are made).
  moves(positions) {
    const values = positions instanceof Float64Array ? positions : new Float64Array(positions.flat());
    const status = this.withBytes(new Uint8Array(values.buffer, values.byteOffset, values.byteLength),
      (at) => this.exports.zp_live_moves(at, values.length / 4));
    const text = this.text(MOVE_TEXT);
    const step = text ? JSON.parse(text) : null;
    // The next move follows the last step made, also in a batch refused part way.
    if (step) this.liveTime = step.time;
    return status === 0 ? step : null;
  }

  endLive() {
    this.exports.zp_live_end();
  }
}

export { WasiExit };
