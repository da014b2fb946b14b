// The page's script: keeps the plot's cursor, the map's marker and the step's row in step
// with the sound as it plays, and seeks the sound where the plot or the map is clicked or
// dragged. Reads the run from the JSON block; no network, no framework.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('data').textContent);
  var n = data.time.length;
  var places = data.places.length;
  var audio = document.getElementById('audio');
  var plot = document.getElementById('plot');
  var map = document.getElementById('map');
  var cursor = document.getElementById('cursor');
  var marker = document.getElementById('marker');
  var rowBox = document.getElementById('row');
  var rowStep = document.getElementById('row-step');
  var rowTable = document.getElementById('row-table');
  var steps = document.getElementById('steps');
  // The plot's time axis, as the plot itself gives it.
  var frame = {};
  ['t0', 't1', 'left', 'right', 'top', 'bottom'].forEach(function (k) { frame[k] = +plot.getAttribute('data-' + k); });
  cursor.setAttribute('y1', frame.top);
  cursor.setAttribute('y2', frame.bottom);
  var start = n ? data.time[0] : 0;
  var shownTime = NaN;
  var shownStep = -1;
  var quietTime = start;  // the time shown when there is no sound to follow

  function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }

  // The last step at or before t.
  function stepAt(t) {
    if (n === 0) return -1;
    var lo = 0, hi = n - 1;
    if (t <= data.time[0]) return 0;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (data.time[mid] <= t + 1e-6) lo = mid; else hi = mid - 1;  // a seek that reads back a hair early
    }
    return lo;
  }
  function xOf(t) { return frame.left + (t - frame.t0) / (frame.t1 - frame.t0) * (frame.right - frame.left); }
  function timeOf(x) { return frame.t0 + (x - frame.left) / (frame.right - frame.left) * (frame.t1 - frame.t0); }

  function objectText(o) { return o > 0 ? 'object ' + o : 'none'; }
  function fixed(v, d) { return v === null ? '-' : v.toFixed(d); }

  function eventsAt(k) {
    var out = [];
    for (var i = 0; i < data.events.length; i++) {
      var e = data.events[i];
      if (e[0] === k) out.push((e[2] ? 'created ' : 'destroyed ') + objectText(e[1]));
    }
    return out.join(', ');
  }

  function cell(tr, text, tag) {
    var c = document.createElement(tag || 'td');
    c.textContent = text;
    tr.appendChild(c);
    return c;
  }

  function showRow(k) {
    rowBox.dataset.step = String(k);
    rowStep.textContent = String(k + 1) + ' of ' + n;
    rowTable.textContent = '';
    var add = function (label, value) {
      var tr = document.createElement('tr');
      cell(tr, label, 'th');
      cell(tr, value);
      rowTable.appendChild(tr);
    };
    add('time', fixed(data.time[k], 2) + ' s');
    add('user', fixed(data.lat[k], 6) + ', ' + fixed(data.lon[k], 6) + ', ' + fixed(data.alt[k], 0) + ' ft');
    if (data.loadRadiusNm > 0) {
      add('served', objectText(data.served[k]));
      var ev = eventsAt(k);
      if (ev) add('objects', ev);
    }
    // The places in range first, then the nearest: those are the ones that matter here.
    var inRange = data.inRange[k] ? data.inRange[k].split(',').map(Number) : [];
    var measured = [];
    for (var p = 0; p < places; p++) {
      var d = data.d[k * places + p];
      if (d !== null) measured.push({ place: p + 1, d: d, rank: inRange.indexOf(p + 1) });
    }
    measured.sort(function (a, b) {
      if ((a.rank < 0) !== (b.rank < 0)) return a.rank < 0 ? 1 : -1;
      return a.rank >= 0 ? a.rank - b.rank : a.d - b.d || a.place - b.place;
    });
    var shownPlaces = measured.slice(0, 12).map(function (m) { return 'd' + m.place + ' ' + (m.d / 10).toFixed(1) + ' ft'; });
    if (measured.length > 12) shownPlaces.push('and ' + (measured.length - 12) + ' farther');
    add('distances', shownPlaces.length ? shownPlaces.join(', ') : '- (none measured)');
    add('in range', data.inRange[k] || '-');
    var by = data.setBy[k];
    var setter = by > 0 ? data.places[by - 1] : null;
    add('volume', data.volume[k] === null ? '-' :
      data.volume[k].toFixed(6) + (setter ? ' (set by place ' + by + ', ' + setter.sound + (setter.heard ? ', heard as ' + setter.heard : '') +
        ', object ' + setter.object + ')' : ''));
    add('calls', data.calls.length > k ? (data.calls[k] || '-') : '');
  }

  // The table's columns as the text table has them; served, objects and set_by only when
  // objects come and go.
  var coming = data.loadRadiusNm > 0;
  var columns = coming ? ['time_s', 'served', 'objects', 'in_range', 'volume', 'set_by', 'calls'] : ['time_s', 'in_range', 'volume', 'calls'];
  function shortEvents(k) {
    var out = '';
    for (var i = 0; i < data.events.length; i++)
      if (data.events[i][0] === k) out += (data.events[i][2] ? '+' : '\u2212') + data.events[i][1];
    return out || '-';
  }
  function showSteps(k) {
    steps.textContent = '';
    var head = document.createElement('tr');
    columns.forEach(function (c) { cell(head, c, 'th'); });
    steps.appendChild(head);
    for (var i = Math.max(0, k - 6); i < Math.min(n, k + 7); i++) {
      var tr = document.createElement('tr');
      if (i === k) tr.className = 'current';
      tr.dataset.step = String(i);
      cell(tr, fixed(data.time[i], 2));
      if (coming) {
        cell(tr, data.served[i] > 0 ? String(data.served[i]) : '-');
        cell(tr, shortEvents(i));
      }
      cell(tr, data.inRange[i] || '-');
      cell(tr, data.volume[i] === null ? '-' : data.volume[i].toFixed(6));
      if (coming) {
        var by = data.setBy[i];
        cell(tr, by > 0 ? 'place ' + by + ' (object ' + data.places[by - 1].object + ')' : '-');
      }
      cell(tr, data.calls.length > i ? data.calls[i] : '');
      steps.appendChild(tr);
    }
  }

  // Shows the run at time t, in the run's own seconds.
  function show(t) {
    if (t === shownTime || n === 0) return;
    shownTime = t;
    var x = xOf(clamp(t, frame.t0, frame.t1));
    cursor.setAttribute('x1', x);
    cursor.setAttribute('x2', x);
    var k = stepAt(t);
    if (k !== shownStep) {
      shownStep = k;
      marker.setAttribute('cx', data.mapX[k]);
      marker.setAttribute('cy', data.mapY[k]);
      showRow(k);
      showSteps(k);
    }
  }

  function seek(t) {
    t = clamp(t, start, n ? data.time[n - 1] : start);
    if (audio) audio.currentTime = t - start;
    quietTime = t;
    show(t);
  }

  function tick() {
    show(audio ? start + audio.currentTime : quietTime);
    window.requestAnimationFrame(tick);
  }

  // Pointer positions in an SVG's own units.
  function local(svg, ev) {
    var pt = svg.createSVGPoint();
    pt.x = ev.clientX;
    pt.y = ev.clientY;
    return pt.matrixTransform(svg.getScreenCTM().inverse());
  }
  function nearestStep(x, y) {
    var best = 0, bestD = Infinity;
    for (var k = 0; k < n; k++) {
      var dx = data.mapX[k] - x, dy = data.mapY[k] - y, dd = dx * dx + dy * dy;
      if (dd < bestD) { bestD = dd; best = k; }
    }
    return best;
  }
  function draggable(svg, timeAt) {
    var down = false;
    svg.addEventListener('pointerdown', function (ev) {
      down = true;
      if (svg.setPointerCapture) svg.setPointerCapture(ev.pointerId);
      seek(timeAt(local(svg, ev)));
      ev.preventDefault();
    });
    svg.addEventListener('pointermove', function (ev) { if (down) seek(timeAt(local(svg, ev))); });
    svg.addEventListener('pointerup', function () { down = false; });
    svg.addEventListener('pointercancel', function () { down = false; });
  }
  draggable(plot, function (p) { return timeOf(p.x); });
  draggable(map, function (p) { return data.time[nearestStep(p.x, p.y)]; });

  // Left and right arrows step the cursor, space plays and pauses; not while typing or
  // when the player itself has the keys.
  document.addEventListener('keydown', function (ev) {
    if (ev.altKey || ev.ctrlKey || ev.metaKey || n === 0) return;
    var t = ev.target;
    if (t && (t === audio || /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(t.tagName) || t.isContentEditable)) return;
    if (ev.key === 'ArrowLeft' || ev.key === 'ArrowRight') {
      var k = shownStep < 0 ? 0 : shownStep;
      seek(data.time[clamp(k + (ev.key === 'ArrowRight' ? 1 : -1), 0, n - 1)]);
      ev.preventDefault();
    } else if (ev.key === ' ' && audio) {
      if (audio.paused) audio.play(); else audio.pause();
      ev.preventDefault();
    }
  });

  show(start);
  window.requestAnimationFrame(tick);
})();
