// The report page: draws the network from the embedded model, puts the results on it at the
// chosen listing time, and plots the series with dygraphs. d3 is version 3 (Debian's libjs-d3).
(function () {
  "use strict";
  var model = JSON.parse(document.getElementById("model").textContent);
  // The results come last in the page, after the parser has drawn the network: read at start().
  var results = null;
  var svg = d3.select("#drawing");
  var SVGNS = "http://www.w3.org/2000/svg";
  var state = {time: 0, colourBy: "P", selected: null};
  var api = {model: model, results: results, state: state};
  window.flowmirReport = api;

  // --- series: zigzag deltas of order-keeping keys of float32 values, in four byte planes ---
  var values = null;
  function decode(planes, count, length, bits, orders) {
    var n = count * length;
    var out = new Float32Array(n), words = new Uint32Array(out.buffer);
    for (var s = 0; s < count; s++) {
      var drop = 23 - bits[s], width = 32 - drop;
      var sign = Math.pow(2, width - 1), mask = Math.pow(2, width) - 1, scale = Math.pow(2, drop);
      var key = 0, diff = 0, base = s * length, second = orders.charAt(s) === "2";
      for (var k = 0; k < length; k++) {
        var i = base + k;
        var z = (planes[i] | (planes[n + i] << 8) | (planes[2 * n + i] << 16) | (planes[3 * n + i] << 24)) >>> 0;
        var r = (z >>> 1) ^ -(z & 1);
        if (k === 0) key = r >>> 0;
        else {
          diff = second && k > 1 ? (diff + r) | 0 : r;
          key = (key + diff) >>> 0;
        }
        words[i] = (key >= sign ? key - sign : mask - key) * scale;
      }
    }
    return out;
  }
  function value(key, k) {
    if (!values || !(key in results.series)) return null;
    return values[results.series[key] * results.length + k];
  }
  function seriesOf(key) {
    var i = results.series[key] * results.length;
    return values.subarray(i, i + results.length);
  }
  api.value = value;

  function inflate(b64) {
    var bin = atob(b64), bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Response(stream).arrayBuffer().then(function (b) { return new Uint8Array(b); });
  }

  function fmt(v, unit) {
    if (v === null || v === undefined || isNaN(v)) return "–";
    var a = Math.abs(v), s;
    if (a !== 0 && (a < 1e-3 || a >= 1e5)) s = v.toExponential(3);
    else s = (+v.toPrecision(4)).toString();
    return unit ? s + " " + unit : s;
  }
  api.fmt = fmt;

  // --- the drawing ---
  var view = svg.append("g").attr("class", "view");
  var defs = svg.append("defs");
  defs.append("marker").attr({id: "arrow", viewBox: "0 0 10 10", refX: 5, refY: 5, markerWidth: 11, markerHeight: 11,
                              orient: "auto", markerUnits: "userSpaceOnUse"})
    .append("path").attr("d", "M0,0 L10,5 L0,10 z").attr("class", "arrowhead");

  var levelG = view.selectAll("g.level").data(model.levels).enter().append("g").attr("class", "level")
    .attr("data-level", function (d) { return d.nr; });
  levelG.append("rect").attr("class", "ambient").attr({x: 0, width: Math.max(model.width, 300)})
    .attr("y", function (d) { return d.y; }).attr("height", function (d) { return d.h; });
  levelG.append("text").attr("class", "level-title").attr("x", 10).attr("y", function (d) { return d.y + 22; })
    .text(function (d) { return "Level " + d.name + " (elevation " + fmt(d.elevation, "m") + ")"; });

  var linksLayer = view.append("g").attr("class", "links");
  var nodesLayer = view.append("g").attr("class", "nodes");

  function pointsOf(d, reverse) {
    var p = d.points;
    if (!p) return "";
    return reverse ? "M" + p[4] + "," + p[5] + " L" + p[2] + "," + p[3] + " L" + p[0] + "," + p[1]
                   : "M" + p[0] + "," + p[1] + " L" + p[2] + "," + p[3] + " L" + p[4] + "," + p[5];
  }
  var links = linksLayer.selectAll("g.link").data(model.links.filter(function (d) { return d.points; }))
    .enter().append("g").attr("class", function (d) { return "link " + d.kind + (d.envelope ? " envelope" : ""); })
    .attr("data-id", function (d) { return d.id; }).attr("data-kind", function (d) { return d.kind; });
  links.append("path").attr("class", "line").attr("d", function (d) { return pointsOf(d, false); });
  links.filter(function (d) { return d.outside; }).append("circle").attr("class", "outside")
    .attr("cx", function (d) { return d.outside[0]; }).attr("cy", function (d) { return d.outside[1]; }).attr("r", 3.5);
  links.append("text").attr("class", "val")
    .attr("x", function (d) { return d.points[2] + 3; }).attr("y", function (d) { return d.points[3] - 3; });
  links.append("title").text(function (d) { return d.id + " " + d.from + " → " + d.to + " (" + d.element + ")"; });

  var junctions = nodesLayer.selectAll("g.junction").data(model.junctions).enter().append("g").attr("class", "junction")
    .attr("data-name", function (d) { return d.name; });
  junctions.append("circle").attr("cx", function (d) { return d.x; }).attr("cy", function (d) { return d.y; })
    .attr("r", function (d) { return d.terminal ? 6 : 4.5; }).attr("class", function (d) { return d.terminal ? "terminal" : ""; });
  junctions.append("text").attr("x", function (d) { return d.x + 7; }).attr("y", function (d) { return d.y - 6; })
    .text(function (d) { return d.name; });
  junctions.append("title").text(function (d) { return d.name; });

  var systems = nodesLayer.selectAll("g.system").data(model.systems).enter().append("g").attr("class", "system");
  systems.append("rect").attr({rx: 8}).attr("x", function (d) { return d.x; }).attr("y", function (d) { return d.y; })
    .attr("width", function (d) { return d.w; }).attr("height", function (d) { return d.h; });
  systems.append("text").attr("x", function (d) { return d.x + 8; }).attr("y", function (d) { return d.y + 19; })
    .text(function (d) { return "AHS " + d.name; });

  function shortName(name, width) {
    var n = Math.floor((width - 10) / 7);
    return name.length > n ? name.slice(0, n - 1) + "…" : name;
  }
  var zones = nodesLayer.selectAll("g.zone").data(model.zones).enter().append("g")
    .attr("class", function (d) { return d.system ? "zone ahs" : "zone"; })
    .attr("data-name", function (d) { return d.name; }).attr("data-level", function (d) { return d.level; });
  zones.append("rect").attr("class", "box").attr("x", function (d) { return d.x; }).attr("y", function (d) { return d.y; })
    .attr("width", function (d) { return d.w; }).attr("height", function (d) { return d.h; }).attr("rx", 4);
  zones.append("text").attr("class", "name").attr("x", function (d) { return d.x + 6; }).attr("y", function (d) { return d.y + 17; })
    .text(function (d) { return shortName(d.name, d.w); });
  zones.append("text").attr("class", "val").attr("x", function (d) { return d.x + 6; }).attr("y", function (d) { return d.y + 36; });
  zones.append("title").text(function (d) { return d.name; });

  performance.mark("flowmir-drawn");

  // --- zoom ---
  var zoom = d3.behavior.zoom().scaleExtent([0.02, 8]).on("zoom", function () {
    view.attr("transform", "translate(" + d3.event.translate + ")scale(" + d3.event.scale + ")");
  });
  svg.call(zoom).on("dblclick.zoom", null);
  function fit() {
    var box = svg.node().getBoundingClientRect();
    var s = Math.min(box.width / Math.max(model.width, 1), 1.5);
    // The sheet's height follows the drawing, up to most of the window.
    var h = Math.max(260, Math.min(model.height * s + 16, 0.8 * window.innerHeight));
    svg.style("height", h + "px");
    s = Math.min(s, h / Math.max(model.height, 1));
    if (!isFinite(s) || s <= 0) s = 1;
    zoom.translate([(box.width - model.width * s) / 2, 0]).scale(s);
    zoom.event(svg);
  }
  d3.select("#fit").on("click", fit);
  d3.select("#flow-labels").on("change", function () { svg.classed("flow-labels", this.checked); });
  fit();

  // --- details ---
  var info = d3.select("#info");
  function showInfo(kind, d) {
    var rows = [];
    if (kind === "zone") {
      rows.push(["zone", d.name + " (nr " + d.nr + ")"], ["level", d.levelName], ["volume", fmt(d.volume, "m³")],
                ["temperature", fmt(d.temperature - 273.15, "°C")]);
      if (d.system) rows.push(["kind", "system zone"]);
      if (results && values) {
        rows.push(["gauge pressure", fmt(value("P:" + d.name, state.time), "Pa")]);
        model.species.forEach(function (sp) { rows.push([sp, fmt(value("C:" + sp + ":" + d.name, state.time), "ppm")]); });
        rows.push(["air changes", fmt(value("A:" + d.name, state.time), "1/h")]);
      }
    } else {
      rows.push([d.kind, d.id], ["from", d.from], ["to", d.to], ["element", d.element + (d.elementType ? " (" + d.elementType + ")" : "")]);
      if (d.height !== undefined && d.height !== null) rows.push(["height", fmt(d.height, "m")]);
      if (d.multiplier !== undefined && d.multiplier !== null) rows.push(["multiplier", fmt(d.multiplier)]);
      if (d.length !== undefined) rows.push(["length", fmt(d.length, "m")]);
      if (d.other) rows.push(["leads to", d.other]);
      if (results && values) rows.push(["flow", fmt(value("F:" + d.id, state.time), "kg/s")]);
    }
    info.attr("hidden", null).html("");
    var t = info.append("table");
    rows.forEach(function (r) { var tr = t.append("tr"); tr.append("th").text(r[0]); tr.append("td").text(r[1]); });
  }
  zones.on("mouseover", function (d) { showInfo("zone", d); }).on("click", function (d) { state.selected = ["zone", d]; showInfo("zone", d); });
  links.on("mouseover", function (d) { showInfo("link", d); }).on("click", function (d) { state.selected = ["link", d]; showInfo("link", d); });
  svg.on("mouseleave", function () { if (state.selected) showInfo(state.selected[0], state.selected[1]); });

  d3.select("#find").on("change", function () {
    var q = this.value.trim().toLowerCase();
    zones.classed("found", function (d) { return q && d.name.toLowerCase() === q; });
    links.classed("found", function (d) { return q && d.id.toLowerCase() === q; });
    var z = model.zones.filter(function (d) { return d.name.toLowerCase() === q; })[0];
    if (z) {
      var box = svg.node().getBoundingClientRect(), s = 1.2;
      zoom.translate([box.width / 2 - (z.x + z.w / 2) * s, box.height / 2 - (z.y + z.h / 2) * s]).scale(s);
      zoom.event(svg);
      showInfo("zone", z);
    }
  });

  // --- results on the drawing ---
  var colour = null;
  function legend(title, scale, ticks) {
    var lg = d3.select("#legend").html("");
    lg.append("span").attr("class", "legend-title").text(title);
    var w = 240, s = lg.append("svg").attr({width: w + 80, height: 34});
    var grad = s.append("defs").append("linearGradient").attr("id", "legend-grad");
    var dom = scale.domain(), lo = dom[0], hi = dom[dom.length - 1];
    for (var i = 0; i <= 10; i++) {
      var v = lo + (hi - lo) * i / 10;
      grad.append("stop").attr("offset", (i * 10) + "%").attr("stop-color", scale(v));
    }
    s.append("rect").attr({x: 35, y: 2, width: w, height: 12, fill: "url(#legend-grad)", stroke: "#999"});
    ticks.forEach(function (v) {
      var x = 35 + w * (v - lo) / ((hi - lo) || 1);
      s.append("text").attr({x: x, y: 28, "text-anchor": "middle"}).text(fmt(v));
    });
  }
  function setColour(by) {
    state.colourBy = by;
    var r = results.ranges[by] || [0, 1];
    if (by === "P") {
      var m = Math.max(Math.abs(r[0]), Math.abs(r[1]), 1e-9);
      colour = d3.scale.linear().domain([-m, 0, m]).range(["#2166ac", "#f7f7f7", "#b2182b"]).clamp(true);
      legend("zone gauge pressure, Pa", colour, [-m, 0, m]);
    } else {
      var lo = r[0], hi = Math.max(r[1], lo + 1e-9);
      colour = d3.scale.linear().domain([lo, (lo + hi) / 2, hi]).range(["#ffffcc", "#fd8d3c", "#800026"]).clamp(true);
      legend(by.slice(2) + " concentration, ppm", colour, [lo, (lo + hi) / 2, hi]);
    }
    setTime(state.time);
  }
  var maxFlow = 1e-12;
  function setTime(k) {
    k = Math.max(0, Math.min(results.length - 1, +k));
    state.time = k;
    d3.select("#time").property("value", k);
    d3.select("#time-label").text(results.times[k].replace("T", " "));
    var by = state.colourBy;
    zones.each(function (d) {
      var key = by === "P" ? "P:" + d.name : "C:" + by.slice(2) + ":" + d.name;
      var v = value(key, k), g = d3.select(this);
      g.attr("data-value", v === null ? "" : String(v));
      var fill = v === null ? null : colour(v);
      g.select("rect.box").style("fill", fill);
      // Light text on a dark box.
      var c = fill ? d3.rgb(fill) : null, dark = c && (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) < 120;
      g.selectAll("text").style("fill", dark ? "#fff" : null);
      g.select("text.val").text(v === null ? "" : fmt(v, by === "P" ? "Pa" : "ppm"));
    });
    links.each(function (d) {
      var v = value("F:" + d.id, k), g = d3.select(this);
      g.attr("data-value", v === null ? "" : String(v));
      if (v === null) return;
      var w = 0.8 + 6 * Math.sqrt(Math.abs(v) / maxFlow);
      g.select("path.line").attr("d", pointsOf(d, v < 0)).style("stroke-width", w)
        .attr("marker-mid", Math.abs(v) > maxFlow * 1e-6 ? "url(#arrow)" : null);
      g.select("text.val").text(fmt(v, "kg/s"));
    });
    if (state.selected) showInfo(state.selected[0], state.selected[1]);
  }
  api.setTime = setTime;

  // --- plots ---
  function dates() {
    return results.times.map(function (t) {
      var m = /^(\d+)-(\d+)-(\d+)T(\d+):(\d+):(\d+)/.exec(t);
      return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    });
  }
  function plotKeys(kind) {
    var zoneNames = model.zones.map(function (z) { return z.name; });
    if (kind === "P") return zoneNames.map(function (n) { return ["P:" + n, n]; });
    if (kind === "A") return zoneNames.map(function (n) { return ["A:" + n, n]; });
    if (kind.slice(0, 2) === "C:") return zoneNames.map(function (n) { return [kind + ":" + n, n]; });
    if (kind === "F") return Object.keys(results.linkHeads).map(function (id) { return ["F:" + id, results.linkHeads[id]]; });
    return [];
  }
  function drawPlot(el, keys, extra) {
    var ds = dates(), cols = keys.map(function (k) { return seriesOf(k[0]); });
    var data = ds.map(function (t, i) { return [t].concat(cols.map(function (c) { return c[i]; })); });
    var opts = {labels: ["time"].concat(keys.map(function (k) { return k[1]; })), legend: "always",
                labelsSeparateLines: true, labelsDiv: el.parentNode.querySelector(".labels") || undefined,
                showRangeSelector: ds.length > 48, animatedZooms: false, connectSeparatedPoints: true,
                drawPoints: ds.length < 50, pointSize: 2.5};
    for (var k in extra || {}) opts[k] = extra[k];
    if (el.graph) el.graph.updateOptions(Object.assign({file: data}, opts));
    else el.graph = new Dygraph(el, data, opts);
  }
  function setupPlots() {
    d3.selectAll(".plot-block").each(function () {
      var block = this, kind = block.getAttribute("data-kind"), el = block.querySelector(".plot");
      if (kind === "W") {
        var keys = [["W:Ta", "outdoor temperature, °C"], ["W:Ws", "wind speed, m/s"], ["W:Wd", "wind direction, °"]]
          .filter(function (k) { return k[0] in results.series; });
        model.species.forEach(function (sp) { if (("W:C:" + sp) in results.series) keys.push(["W:C:" + sp, "outdoor " + sp + ", ppm"]); });
        var series = {};
        keys.forEach(function (k) { if (k[0] === "W:Wd" || k[0].slice(0, 4) === "W:C:") series[k[1]] = {axis: "y2"}; });
        if (keys.length) drawPlot(el, keys, {series: series, y2label: "direction °, ppm", ylabel: "°C, m/s"});
        return;
      }
      var keys = plotKeys(kind).filter(function (k) { return k[0] in results.series; });
      if (!keys.length) { block.style.display = "none"; return; }
      var pick = block.querySelector(".pick");
      var chosen = defaultChoice(kind, keys);
      keys.forEach(function (k, i) {
        var o = document.createElement("option");
        o.value = i; o.textContent = k[1]; o.selected = chosen.indexOf(i) >= 0;
        pick.appendChild(o);
      });
      pick.size = Math.min(8, keys.length);
      var lab = document.createElement("div"); lab.className = "labels"; block.appendChild(lab);
      function redraw() {
        var sel = Array.prototype.filter.call(pick.options, function (o) { return o.selected; })
          .map(function (o) { return keys[+o.value]; });
        if (sel.length) drawPlot(el, sel.slice(0, 40));
      }
      pick.addEventListener("change", redraw);
      redraw();
    });
  }
  function defaultChoice(kind, keys) {
    if (keys.length <= 8) return keys.map(function (k, i) { return i; });
    // The series that move most.
    var spread = keys.map(function (k, i) {
      var s = seriesOf(k[0]), lo = Infinity, hi = -Infinity;
      for (var j = 0; j < s.length; j++) { if (s[j] < lo) lo = s[j]; if (s[j] > hi) hi = s[j]; }
      return [Math.max(Math.abs(lo), Math.abs(hi)), i];
    });
    spread.sort(function (a, b) { return b[0] - a[0] || a[1] - b[1]; });
    return spread.slice(0, 6).map(function (s) { return s[1]; });
  }

  // --- start, once the whole page (with the results) is parsed ---
  function start() {
  results = JSON.parse(document.getElementById("results").textContent);
  api.results = results;
  if (!results) {
    d3.select("#legend").text("No results: the model alone.");
    api.ready = Promise.resolve(api);
    document.body.setAttribute("data-ready", "model");
    return;
  }
  api.ready = inflate(results.blob).then(function (planes) {
    performance.mark("flowmir-inflated");
    values = decode(planes, results.count, results.length, results.seriesBits, results.orders);
    performance.mark("flowmir-decoded");
    maxFlow = Math.max(Math.abs(results.ranges.F[0]), Math.abs(results.ranges.F[1]), 1e-12);
    setColour("P");
    d3.select("#colour-by").on("change", function () { setColour(this.value); });
    d3.select("#time").on("input", function () { setTime(+this.value); });
    var timer = null;
    d3.select("#play").on("click", function () {
      if (timer) { clearInterval(timer); timer = null; this.textContent = "Play"; return; }
      this.textContent = "Pause";
      var step = Math.max(1, Math.round(results.length / 600)), btn = this;
      timer = setInterval(function () {
        var next = state.time + step;
        if (next >= results.length) { clearInterval(timer); timer = null; btn.textContent = "Play"; next = results.length - 1; }
        setTime(next);
      }, 120);
    });
    setupPlots();
    performance.mark("flowmir-ready");
    document.body.setAttribute("data-ready", "results");
    return api;
  }).catch(function (e) {
    d3.select("#legend").text("The results could not be read in this browser: " + e);
    throw e;
  });
  }
  // After a first frame of the drawing: reading a year of results takes seconds.
  function later() { requestAnimationFrame(function () { setTimeout(start, 0); }); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", later);
  else later();
})();
