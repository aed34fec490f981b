/* Corvane reply messages, format version 1: the only writer and the only reader.
 * A reply is plain text a client sends back through any messenger. Only marks and numbers
 * carry data; words are for people. Kept to the oldest browser dialect: the offline pages
 * inline everything above the module-export marker. */
/* exported CorvaneReply */
var CorvaneReply = (function () {
  'use strict';

  var VERSION = 1;
  var TAG_ALPHABET = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  var CODE_LENGTH = 6;
  var MAX_TEXT_BYTES = 204800;
  var MAX_LINES = 5000;
  var MAX_NOTE = 2000;
  var MAX_NAME = 120;
  var MAX_BODY_NAME = 255;
  var MAX_SPREAD = 999;
  var MAX_PHOTO = 99;
  var MAX_RANGE = 1000;
  var MAX_FRAME = 5000;
  var PART_CHARS = 2000;
  var COVER = 0;
  var SEP = ' \u00B7 ';

  var LINE_BREAKS = /\r\n|\r|\n|\u2028|\u2029|\u0085/g;
  var INVISIBLE = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069\u200B-\u200D\u2060\uFEFF\u00AD]/g;
  var SPACES = /[\t\u00A0\u1680\u2000-\u200A\u202F\u205F\u3000]/g;
  var CONTROLS = /[\u0000-\u0008\u000B-\u001F\u007F-\u009F]/g;
  var BRACKET_STAMP = /^\[[0-9][0-9.,\/:\- \u202FAPMapm]{3,40}\]\s*/;
  var ANDROID_STAMP = /^\d{1,4}[.\/\-]\d{1,2}[.\/\-]\d{1,4},?\s+\d{1,2}[:.]\d{2}(?:[:.]\d{2})?(?:\s?[AaPp]\.?\s?[Mm]\.?)?\s+[\-\u2013]\s+/;
  var SENDER = /^([^:\n]{1,80}):\s?/;
  var MARK_ONLY = /^\s*(?:[Kk]|\d{1,3})(?:\.\d{1,2})?\*?\s*$/;
  var LABEL_TOKEN = /([AaSs])(\d{1,2})-([0-9A-Za-z]{4,6})(?:\s+(\d{1,2})\s*\/\s*(\d{1,2}))?(?![0-9A-Za-z])/g;
  var END_MARK = /^#\s*(\d{1,5})$/;
  var NOTE_LINE = /^([Kk]|\d{1,3})(?:\.(\d{1,2}))?(\*)?\s*:\s?([\s\S]*)$/;
  var LIST_ITEM = /(?:([Kk])|(\d{1,5})(?:\s*[\-\u2013\u2014]\s*(\d{1,5}))?)(?=$|[\s,;])/g;

  function str(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function nfc(text) {
    return typeof text.normalize === 'function' ? text.normalize('NFC') : text;
  }

  // Cuts to at most `max` UTF-16 units without leaving half of a surrogate pair.
  function cut(text, max) {
    if (text.length <= max) return text;
    var end = max;
    var last = text.charCodeAt(end - 1);
    if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
    return text.slice(0, end);
  }

  function removeNoise(text) {
    return text.replace(INVISIBLE, '').replace(SPACES, ' ').replace(CONTROLS, '');
  }

  function trim(text) {
    return text.trim();
  }

  function cleanText(text, max) {
    var s = nfc(str(text)).replace(LINE_BREAKS, ' / ');
    s = removeNoise(s).replace(/ {2,}/g, ' ');
    s = trim(s);
    if (typeof max === 'number' && max >= 0) s = cut(s, max);
    return s;
  }

  function isTagCode(text) {
    if (typeof text !== 'string' || text.length !== CODE_LENGTH) return false;
    for (var i = 0; i < text.length; i++) {
      if (TAG_ALPHABET.indexOf(text.charAt(i)) < 0) return false;
    }
    return true;
  }

  function sortNumbers(list) {
    return list.sort(function (a, b) {
      return a - b;
    });
  }

  function formatList(numbers) {
    var seen = {};
    var list = [];
    for (var i = 0; i < numbers.length; i++) {
      var n = numbers[i];
      if (typeof n !== 'number' || n !== Math.floor(n) || seen['n' + n]) continue;
      seen['n' + n] = true;
      list.push(n);
    }
    sortNumbers(list);
    var items = [];
    var j = 0;
    while (j < list.length) {
      var start = list[j];
      var end = start;
      while (j + 1 < list.length && list[j + 1] === end + 1) {
        j += 1;
        end = list[j];
      }
      if (start === COVER) {
        items.push('K');
        if (end > start) items.push(end === 1 ? '1' : '1-' + end);
      } else {
        items.push(start === end ? String(start) : start + '-' + end);
      }
      j += 1;
    }
    return items.join(', ');
  }

  // A set of positive numbers that takes ranges in time linear in what it newly holds.
  function NumberSet() {
    this.next = {};
    this.list = [];
  }
  NumberSet.prototype.find = function (x) {
    var root = x;
    while (this.next[root] !== undefined) root = this.next[root];
    while (this.next[x] !== undefined) {
      var t = this.next[x];
      this.next[x] = root;
      x = t;
    }
    return root;
  };
  NumberSet.prototype.addRange = function (a, b) {
    var x = this.find(a);
    while (x <= b) {
      this.list.push(x);
      this.next[x] = x + 1;
      x = this.find(x + 1);
    }
  };
  NumberSet.prototype.sorted = function () {
    return sortNumbers(this.list.slice());
  };

  // A list of spreads or frame numbers: ranges [a, b], or null when it does not read.
  function readList(text, highest, span, allowCover) {
    var ranges = [];
    var i = 0;
    var n = text.length;
    while (true) {
      var sepStart = i;
      while (i < n && /[\s,;]/.test(text.charAt(i))) i += 1;
      var sep = text.slice(sepStart, i);
      if (i >= n) break;
      LIST_ITEM.lastIndex = i;
      var m = LIST_ITEM.exec(text);
      if (!m || m.index !== i || (m[1] && !allowCover)) {
        if (ranges.length > 0 && sep.length > 0 && !/[,;]/.test(sep) && !/\d/.test(text.slice(i))) break;
        return null;
      }
      if (m[1]) {
        ranges.push([COVER, COVER]);
      } else {
        var a = parseInt(m[2], 10);
        var b = m[3] !== undefined && m[3] !== '' ? parseInt(m[3], 10) : a;
        if (a < 1 || b < a || b - a >= span || b > highest) return null;
        ranges.push([a, b]);
      }
      i = m.index + m[0].length;
    }
    return ranges.length > 0 ? ranges : null;
  }

  function isSpace(c) {
    return c !== '' && /\s/.test(c);
  }

  // Cuts a comment after an arrow: white space, the arrow, then the end or white space and
  // anything. A scan rather than a pattern, so a long pasted line costs linear time.
  function stripTail(text) {
    for (var i = 1; i < text.length; i++) {
      var c = text.charAt(i);
      var len = 0;
      if (c === '\u2190' || c === '\u27F5') len = 1;
      else if (c === '<' && text.charAt(i + 1) === '-') len = text.charAt(i + 2) === '-' ? 3 : 2;
      if (len === 0 || !isSpace(text.charAt(i - 1))) continue;
      var after = i + len;
      if (after < text.length && !isSpace(text.charAt(after))) continue;
      var start = i;
      while (start > 0 && isSpace(text.charAt(start - 1))) start -= 1;
      return text.slice(0, start);
    }
    return text;
  }

  function unwrap(line) {
    for (var round = 0; round < 3; round++) {
      if (line.length >= 6 && line.slice(0, 3) === '```' && line.slice(-3) === '```') {
        line = trim(line.slice(3, -3));
        continue;
      }
      var first = line.charAt(0);
      if (line.length >= 2 && (first === '*' || first === '~') && line.charAt(line.length - 1) === first) {
        line = trim(line.slice(1, -1));
        continue;
      }
      break;
    }
    return line;
  }

  function normaliseLine(raw) {
    var line = trim(removeNoise(raw));
    var stamp = BRACKET_STAMP.exec(line) || ANDROID_STAMP.exec(line);
    if (stamp) {
      line = line.slice(stamp[0].length);
      var sender = SENDER.exec(line);
      if (sender && !MARK_ONLY.test(sender[1])) line = line.slice(sender[0].length);
      line = trim(line);
    }
    return unwrap(line);
  }

  // null when the line is no header; {bad: true} for an impossible one; else its parts.
  function readHeader(line) {
    if (line.toLowerCase().indexOf('corvane') < 0) return null;
    LABEL_TOKEN.lastIndex = 0;
    var last = null;
    var m;
    while ((m = LABEL_TOKEN.exec(line)) !== null) {
      last = m;
      if (m[0].length === 0) LABEL_TOKEN.lastIndex += 1;
    }
    if (!last) return null;
    var code = last[3].toUpperCase();
    var k = last[4] !== undefined && last[4] !== '' ? parseInt(last[4], 10) : 1;
    var n = last[5] !== undefined && last[5] !== '' ? parseInt(last[5], 10) : 1;
    var version = parseInt(last[2], 10);
    if (!isTagCode(code) || k < 1 || k > n || n > 99 || version < 1) return { bad: true };
    var kind = last[1].toUpperCase();
    return { bad: false, kind: kind, version: version, code: code, label: kind + version + '-' + code, k: k, n: n };
  }

  function utf8Length(text, limit) {
    var bytes = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        var d = text.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) {
          bytes += 4;
          i += 1;
        } else bytes += 3;
      } else bytes += 3;
      if (bytes > limit) return bytes;
    }
    return bytes;
  }

  // The paste as numbered lines, or an error record.
  function prepare(text) {
    var s = str(text);
    if (utf8Length(s, MAX_TEXT_BYTES) > MAX_TEXT_BYTES) return { error: 'too_large' };
    if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
    s = nfc(s);
    var raw = s.split(/\r\n|\r|\n|\u2028|\u2029|\u0085/);
    var tooMany = raw.length > MAX_LINES;
    if (tooMany) raw = raw.slice(0, MAX_LINES);
    var lines = [];
    for (var i = 0; i < raw.length; i++) lines.push({ number: i + 1, text: raw[i] });
    return { lines: lines, tooManyLines: tooMany };
  }

  function frameRanges(line) {
    if (!/^\d/.test(line)) return null;
    return readList(stripTail(line), MAX_FRAME, MAX_FRAME, false);
  }

  function readLines(lines, tooManyLines) {
    var found = null;
    var badHeader = false;
    var newer = false;
    var second = false;
    var block = null;
    var partRecords = {};
    var current = null;
    var repeated = false;
    var approved = new NumberSet();
    var changes = new NumberSet();
    var numbers = new NumberSet();
    var notes = [];
    var noteKeys = {};
    var names = [];
    var nameKeys = {};
    var r = {
      ok: true,
      kind: null,
      version: VERSION,
      code: null,
      label: null,
      parts: 1,
      seenParts: [],
      approved: [],
      changes: [],
      notes: notes,
      approvalName: null,
      names: names,
      numbers: [],
      generalNote: null,
      byPart: [],
      unreadable: [],
      truncatedNotes: 0,
      tooManyLines: !!tooManyLines,
      complete: true,
      endMissing: false,
      countMismatch: false
    };

    function closeBlock() {
      if (block && !block.ended) {
        r.endMissing = true;
        r.complete = false;
      }
    }

    function unreadable(entry) {
      r.unreadable.push({ line: entry.number, text: cleanText(entry.text, 200) });
    }

    function addRanges(set, ranges) {
      for (var i = 0; i < ranges.length; i++) set.addRange(ranges[i][0], ranges[i][1]);
    }

    function noteText(text) {
      var cleaned = cleanText(text);
      if (cleaned.length > MAX_NOTE) {
        r.truncatedNotes += 1;
        cleaned = cut(cleaned, MAX_NOTE);
      }
      return cleaned;
    }

    function readAlbumLine(line) {
      var m = NOTE_LINE.exec(line);
      if (m) {
        var spread = m[1] === 'K' || m[1] === 'k' ? COVER : parseInt(m[1], 10);
        if (spread !== COVER && (spread < 1 || spread > MAX_SPREAD)) return false;
        var photo = m[2] !== undefined && m[2] !== '' ? parseInt(m[2], 10) : null;
        if (photo !== null && (photo < 1 || photo > MAX_PHOTO)) return false;
        var replace = m[3] === '*';
        if (replace && photo === null) return false;
        var text = noteText(m[4]);
        if (text === '' && !replace) return true;
        var key = spread + '|' + photo + '|' + replace + '|' + text;
        if (!noteKeys[key]) {
          noteKeys[key] = true;
          notes.push({ spread: spread, photo: photo, replace: replace, text: text });
        }
        return true;
      }
      var bare = stripTail(line);
      var first = bare.charAt(0);
      if (first === '+' || first === '-' || first === '\u2013' || first === '\u2014' || first === '\u2212') {
        var ranges = readList(bare.slice(1).replace(/^\s+/, ''), MAX_SPREAD, MAX_RANGE, true);
        if (!ranges) return false;
        addRanges(first === '+' ? approved : changes, ranges);
        return true;
      }
      if (line.charAt(0) === '=') {
        var name = cleanText(line.slice(1), MAX_NAME);
        if (name === '') return false;
        r.approvalName = name;
        return true;
      }
      return false;
    }

    function readSelectionLine(line) {
      if (line.charAt(0) === '>') {
        var note = noteText(line.slice(1));
        if (note !== '') {
          r.generalNote = note;
          current.note = note;
        }
        return true;
      }
      var ranges = frameRanges(line);
      if (ranges) {
        addRanges(numbers, ranges);
        addRanges(current.numbers, ranges);
        return true;
      }
      var name = cleanText(stripTail(line));
      if (name === '' || name.length > MAX_BODY_NAME) return false;
      if (!nameKeys['n' + name]) {
        nameKeys['n' + name] = true;
        names.push(name);
      }
      if (!current.nameKeys['n' + name]) {
        current.nameKeys['n' + name] = true;
        current.names.push(name);
      }
      return true;
    }

    for (var i = 0; i < lines.length; i++) {
      var entry = lines[i];
      var line = normaliseLine(entry.text);
      var header = readHeader(line);
      if (header) {
        if (header.bad) {
          badHeader = true;
          continue;
        }
        if (header.version > VERSION) {
          newer = true;
          continue;
        }
        if (found !== null && header.label !== found) {
          second = true;
          break;
        }
        closeBlock();
        found = header.label;
        r.kind = header.kind === 'A' ? 'album' : 'selection';
        r.code = header.code;
        r.label = header.label;
        if (header.n > r.parts) r.parts = header.n;
        if (r.seenParts.indexOf(header.k) < 0) r.seenParts.push(header.k);
        current = partRecords['p' + header.k];
        if (current) {
          if (r.kind === 'selection') {
            current.names = [];
            current.nameKeys = {};
            current.numbers = new NumberSet();
            current.note = null;
            repeated = true;
          }
        } else {
          current = { part: header.k, names: [], nameKeys: {}, numbers: new NumberSet(), note: null };
          partRecords['p' + header.k] = current;
        }
        block = { started: false, count: 0, ended: false };
        continue;
      }
      if (!block || block.ended) continue;
      if (line === '') {
        block.started = true;
        continue;
      }
      var end = END_MARK.exec(line);
      if (end) {
        block.ended = true;
        if (parseInt(end[1], 10) !== block.count) {
          r.countMismatch = true;
          r.complete = false;
        }
        continue;
      }
      if (r.kind === 'album') {
        if (readAlbumLine(line)) {
          block.started = true;
          block.count += 1;
        } else if (block.started) unreadable(entry);
        continue;
      }
      if (!block.started) {
        var frames = frameRanges(line);
        if (frames) {
          block.started = true;
          block.count += 1;
          addRanges(numbers, frames);
          addRanges(current.numbers, frames);
        }
        continue;
      }
      if (readSelectionLine(line)) block.count += 1;
      else unreadable(entry);
    }

    if (second) return { ok: false, error: 'mixed_packages' };
    if (found === null) {
      return { ok: false, error: newer ? 'newer_version' : badHeader ? 'bad_label' : 'no_header' };
    }
    closeBlock();
    sortNumbers(r.seenParts);
    if (r.seenParts.length < r.parts) r.complete = false;
    r.approved = approved.sorted();
    r.changes = changes.sorted();
    var partNumbers = [];
    for (var key in partRecords) {
      if (Object.prototype.hasOwnProperty.call(partRecords, key)) partNumbers.push(partRecords[key].part);
    }
    sortNumbers(partNumbers);
    var byPart = [];
    for (var p = 0; p < partNumbers.length; p++) {
      var record = partRecords['p' + partNumbers[p]];
      byPart.push({ part: record.part, names: record.names, numbers: record.numbers.sorted(), note: record.note });
    }
    r.byPart = byPart;
    if (repeated) {
      var rebuiltNames = [];
      var rebuiltKeys = {};
      var rebuiltNumbers = new NumberSet();
      var rebuiltNote = null;
      for (var q = 0; q < byPart.length; q++) {
        for (var s = 0; s < byPart[q].names.length; s++) {
          var nm = byPart[q].names[s];
          if (!rebuiltKeys['n' + nm]) {
            rebuiltKeys['n' + nm] = true;
            rebuiltNames.push(nm);
          }
        }
        for (var t = 0; t < byPart[q].numbers.length; t++) {
          rebuiltNumbers.addRange(byPart[q].numbers[t], byPart[q].numbers[t]);
        }
        if (byPart[q].note !== null) rebuiltNote = byPart[q].note;
      }
      r.names = rebuiltNames;
      r.numbers = rebuiltNumbers.sorted();
      r.generalNote = rebuiltNote;
    } else {
      r.numbers = numbers.sorted();
    }
    return r;
  }

  function parse(text) {
    var prepared = prepare(text);
    if (prepared.error) return { ok: false, error: prepared.error };
    return readLines(prepared.lines, prepared.tooManyLines);
  }

  function parseMany(text) {
    var prepared = prepare(text);
    if (prepared.error) return { ok: false, error: prepared.error };
    var groups = [];
    var byLabel = {};
    var group = null;
    for (var i = 0; i < prepared.lines.length; i++) {
      var header = readHeader(normaliseLine(prepared.lines[i].text));
      if (header && !header.bad && header.version <= VERSION) {
        group = byLabel['l' + header.label];
        if (!group) {
          group = [];
          byLabel['l' + header.label] = group;
          groups.push(group);
        }
      }
      if (group) group.push(prepared.lines[i]);
    }
    if (groups.length <= 1) {
      var single = readLines(prepared.lines, prepared.tooManyLines);
      return single.ok ? { ok: true, messages: [single] } : single;
    }
    var messages = [];
    for (var g = 0; g < groups.length; g++) messages.push(readLines(groups[g], prepared.tooManyLines));
    return { ok: true, messages: messages };
  }

  function headerLine(kind, code, heading, title, k, n) {
    var product = cleanText('Corvane ' + cleanText(heading), 80);
    var shownTitle = cleanText(title, 80);
    var label = kind + VERSION + '-' + code + (n > 1 ? ' ' + k + '/' + n : '');
    return shownTitle === '' ? product + SEP + label : product + SEP + shownTitle + SEP + label;
  }

  function compose(options) {
    var kind = str(options.kind);
    var code = str(options.code);
    var limit = typeof options.partChars === 'number' && options.partChars > 0 ? options.partChars : PART_CHARS;
    var summary = [];
    var given = options.summary || [];
    for (var i = 0; i < given.length; i++) {
      var line = cleanText(given[i], 200);
      if (line !== '') summary.push(line);
    }
    var lines = options.lines || [];
    var h = headerLine(kind, code, options.heading, options.title, 9, 9).length;
    var groups = [];
    var group = [];
    var size = 0;
    var base = h + 12 + summary.join('\n').length;
    for (var j = 0; j < lines.length; j++) {
      var data = str(lines[j]);
      if (group.length > 0 && size + data.length + 1 + base > limit) {
        groups.push(group);
        group = [];
        size = 0;
        base = h + 12;
      }
      group.push(data);
      size += data.length + 1;
    }
    groups.push(group);
    var n = groups.length;
    var parts = [];
    for (var k = 0; k < n; k++) {
      var out = [headerLine(kind, code, options.heading, options.title, k + 1, n)];
      if (k === 0) out = out.concat(summary);
      out.push('');
      out = out.concat(groups[k]);
      out.push('# ' + groups[k].length);
      parts.push(out.join('\n'));
    }
    return parts;
  }

  function albumLines(reply) {
    var out = [];
    var approved = reply.approved || [];
    var changes = reply.changes || [];
    if (approved.length > 0) out.push('+ ' + formatList(approved));
    if (changes.length > 0) out.push('- ' + formatList(changes));
    var notes = reply.notes || [];
    for (var i = 0; i < notes.length; i++) {
      var note = notes[i];
      var text = cleanText(note.text, MAX_NOTE);
      var hasPhoto = note.photo !== null && note.photo !== undefined;
      var replace = !!note.replace && hasPhoto;
      if (text === '' && !replace) continue;
      var mark = (note.spread === COVER ? 'K' : String(note.spread)) + (hasPhoto ? '.' + note.photo : '') + (replace ? '*' : '');
      out.push(mark + ':' + (text !== '' ? ' ' + text : ''));
    }
    var name = cleanText(reply.approvalName, MAX_NAME);
    if (name !== '') out.push('= ' + name);
    return out;
  }

  function readsBack(name) {
    if (name === '' || name.charAt(0) === '>') return false;
    if (END_MARK.test(name) || readHeader(name)) return false;
    if (frameRanges(name)) return false;
    return stripTail(normaliseLine(name)) === name;
  }

  function selectionLines(items, note) {
    var out = [];
    var list = items || [];
    for (var i = 0; i < list.length; i++) {
      var item = list[i];
      var record = typeof item === 'string' ? { name: item, number: null } : item || {};
      var name = cleanText(record.name, MAX_BODY_NAME);
      var number = record.number;
      if (readsBack(name)) out.push(name);
      else if (typeof number === 'number' && number === Math.floor(number) && number >= 1 && number <= MAX_FRAME) {
        out.push(String(number));
      }
    }
    var text = cleanText(note, MAX_NOTE);
    if (text !== '') out.push('> ' + text);
    return out;
  }

  return {
    VERSION: VERSION,
    TAG_ALPHABET: TAG_ALPHABET,
    MAX_TEXT_BYTES: MAX_TEXT_BYTES,
    MAX_LINES: MAX_LINES,
    MAX_NOTE: MAX_NOTE,
    MAX_FRAME: MAX_FRAME,
    PART_CHARS: PART_CHARS,
    COVER: COVER,
    albumLines: albumLines,
    selectionLines: selectionLines,
    compose: compose,
    formatList: formatList,
    cleanText: cleanText,
    parse: parse,
    parseMany: parseMany,
    isTagCode: isTagCode
  };
})();
//@@ES_MODULE_EXPORT
export { CorvaneReply };
export default CorvaneReply;
