// The browser front of the view layer: shows the trees the host pushes over
// Server-Sent Events and posts what the person does back to it.
(function () {
  'use strict';
  const token = new URLSearchParams(location.search).get('token') || '';
  const query = '?token=' + encodeURIComponent(token);

  function post(path, body) {
    return fetch(path + query, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  }

  // The page's language, as the app marks it on what it draws.
  function pageIsChinese() {
    const marked = document.querySelector('#app [lang]');
    return !!marked && marked.lang.startsWith('zh');
  }

  // A page whose program has stopped says so once, over everything, and takes no more taps: nothing it sends
  // could be kept.
  let stopped = false;
  function programStopped() {
    if (stopped) return;
    stopped = true;
    queue.length = 0;
    source.close();
    notice.hidden = true;
    const cover = document.createElement('div');
    cover.id = 'stopped';
    const banner = document.createElement('div');
    banner.className = 'stopped-banner';
    banner.setAttribute('role', 'alert');
    banner.textContent = pageIsChinese() ? 'Tandri \u672a\u5728\u8fd0\u884c\u3002\u8bf7\u91cd\u65b0\u542f\u52a8\u540e\u5237\u65b0\u6b64\u9875\u9762\u3002' :
      'Tandri is not running. Start it again, then reload this page.';
    cover.appendChild(banner);
    document.body.appendChild(cover);
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  }
  // Whether the program still answers; asked when the stream of trees breaks off.
  async function checkRunning() {
    try {
      await fetch('/favicon.ico' + query, { cache: 'no-store' });
    } catch (error) {
      programStopped();
    }
  }

  // A refused change is said on the page, not lost without a word.
  const notice = document.createElement('div');
  notice.id = 'refused';
  notice.setAttribute('role', 'alert');
  notice.hidden = true;
  document.body.appendChild(notice);
  function refused(kind, status) {
    console.error('the host did not take a ' + kind + ' event: ' + (status ? 'HTTP ' + status : 'no answer'));
    notice.textContent = status === 413 ? 'Too long to send; the change was not kept.' :
      'The change was not kept (' + (status ? 'HTTP ' + status : 'no answer') + ').';
    notice.hidden = false;
  }

  // Events go one at a time and in order, each numbered; a tree tells which
  // number the host applied last. An entry reads its node and text when it is
  // sent, so a field that moved or took more keys since is sent as it is now.
  const queue = [];
  let sending = false;
  let serial = 0;
  let applied = 0;
  let composing = null;
  // The focus of the newest tree; undefined until one came.
  let hostFocus;
  // Kinds whose newest event makes a waiting one of the same target moot.
  const replaces = new Set(['input', 'dragChanged', 'geometry']);
  function enqueue(element, attribute, kind, extra) {
    if (stopped) return;
    const last = queue[queue.length - 1];
    if (replaces.has(kind) && last && last.kind === kind && last.element === element &&
        last.attribute === attribute) {
      last.extra = extra;
      return;
    }
    queue.push({ element: element, attribute: attribute, kind: kind, extra: extra });
    pump();
  }
  function send(node, kind, extra) {
    enqueue(null, node, kind, extra);
  }
  async function pump() {
    if (sending) return;
    sending = true;
    while (queue.length) {
      const entry = queue.shift();
      const node = entry.element ? entry.element.getAttribute(entry.attribute) : entry.attribute;
      if (!node) continue;
      const extra = entry.kind === 'input' ? { text: entry.element.value } : entry.extra || {};
      serial += 1;
      if (entry.element) entry.element.tandriSerial = serial;
      const body = Object.assign({ node: node, kind: entry.kind, serial: serial }, extra);
      let status = 0;
      try {
        status = (await post('/event', body)).status;
      } catch (error) {
        status = 0;
      }
      if (status === 0) {
        programStopped();
        break;
      }
      const taken = status >= 200 && status < 300;
      if (entry.kind === 'input' && taken) notice.hidden = true;
      else if (entry.kind === 'input' || status === 413) refused(entry.kind, status);
      // A refused text never reaches the host: the field shows the host's text again, as its status does.
      if (entry.kind === 'input' && !taken && entry.element && !queue.some(function (next) { return next.element === entry.element; })) {
        entry.element.tandriSerial = 0;
        entry.element.value = hostText(entry.element);
      }
    }
    sending = false;
    // A tree that came while an answer was awaited could not move the focus.
    if (hostFocus !== undefined) followFocus(hostFocus);
  }
  // A picked photo goes up as the whole body; the host makes it the picker's selection.
  async function upload(element) {
    if (stopped) return;
    const file = element.files[0];
    const node = element.getAttribute('data-photo');
    element.value = '';
    let status = 0;
    try {
      status = (await fetch('/upload' + query + '&node=' + encodeURIComponent(node),
        { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: file })).status;
    } catch (error) {
      programStopped();
      return;
    }
    if (status < 200 || status >= 300) refused('photo', status);
  }
  // Whether the host has yet to apply something this field sent or will send.
  function unsettled(element) {
    return element === composing || (element.tandriSerial || 0) > applied ||
      queue.some(function (entry) { return entry.element === element; });
  }
  function settled() {
    return !sending && queue.length === 0 && serial <= applied;
  }

  function isField(element) {
    return element.tagName === 'INPUT' || element.tagName === 'TEXTAREA';
  }

  // The page's own style admits no inline style element; the renderer's
  // colour tokens come beside the tree and become a constructed sheet instead.
  const tokens = new CSSStyleSheet();
  document.adoptedStyleSheets = [tokens];
  let tokenText = null;
  function adoptTokens(text) {
    if (text === undefined || text === tokenText) return;
    tokenText = text;
    tokens.replaceSync(text);
  }

  // Every element gets a key from its place: the renderer's data-key where it
  // gave one, else its tag's count among its unkeyed siblings. So a row
  // inserted above a field leaves the field the same element, focus and all.
  function assignKeys(parent, prefix) {
    const counts = {};
    for (const child of parent.children) {
      const key = child.getAttribute('data-key');
      if (child.id) child.tandriKey = '#' + child.id;
      else if (key !== null) child.tandriKey = prefix + '/k:' + key;
      else {
        counts[child.tagName] = (counts[child.tagName] || 0) + 1;
        child.tandriKey = prefix + '/' + child.tagName + counts[child.tagName];
      }
    }
  }

  // Keys the new tree and puts the rows it adds into place, taking out the
  // ones it drops, before morphdom runs: morphdom matches a new row by moving
  // every later sibling, and a moved field loses its focus. The page's
  // elements keep the keys they came with; a subtree the browser finds equal
  // is marked for morphdom to skip.
  let unchanged = new WeakSet();
  function align(from, to, prefix) {
    assignKeys(to, prefix);
    const fromChildren = Array.from(from.children);
    const toChildren = Array.from(to.children);
    let same = fromChildren.length === toChildren.length;
    for (let i = 0; same && i < toChildren.length; i++) same = fromChildren[i].tandriKey === toChildren[i].tandriKey;
    if (same) {
      for (let i = 0; i < toChildren.length; i++) alignPair(fromChildren[i], toChildren[i]);
      return;
    }
    const byKey = new Map();
    const wanted = new Set(toChildren.map(function (child) { return child.tandriKey; }));
    for (const child of fromChildren) {
      if (wanted.has(child.tandriKey)) byKey.set(child.tandriKey, child);
      else child.remove();
    }
    let previous = null;
    for (const toChild of toChildren) {
      let fromChild = byKey.get(toChild.tandriKey);
      if (fromChild) {
        alignPair(fromChild, toChild);
      } else {
        // The new row goes in whole; morphdom meets a stand-in for it and has nothing to do.
        keyAll(toChild, toChild.tandriKey);
        const standIn = toChild.cloneNode(false);
        standIn.tandriKey = toChild.tandriKey;
        to.replaceChild(standIn, toChild);
        fromChild = toChild;
        from.insertBefore(fromChild, previous ? previous.nextSibling : from.firstChild);
        unchanged.add(fromChild);
      }
      previous = fromChild;
    }
  }
  function alignPair(from, to) {
    if (from.isEqualNode(to)) unchanged.add(from);
    else align(from, to, to.tandriKey);
  }
  function keyAll(element, prefix) {
    assignKeys(element, prefix);
    for (const child of element.children) keyAll(child, child.tandriKey);
  }

  // The text the host last drew in a field: a field the host never redrew still holds it as its default.
  function hostText(field) {
    return field.tandriHost !== undefined ? field.tandriHost : field.defaultValue;
  }

  // A whole tree, from a stream that opens or skipped a frame.
  function patch(message) {
    applied = Math.max(applied, message.applied || 0);
    adoptTokens(message.tokens);
    const app = document.getElementById('app');
    // Parsed in this document, so the rows that go in need no adopting.
    const parsed = document.createElement('div');
    parsed.innerHTML = message.html;
    const next = parsed.firstElementChild;
    unchanged = new WeakSet();
    align(app, next, '#app');
    morphdom(app, next, {
      getNodeKey: function (node) {
        return node.tandriKey;
      },
      onBeforeElUpdated: function (from, to) {
        if (isField(from)) from.tandriHost = to.value;
        // A focused field shows its own text until the host has applied all of it.
        if (keepsOwnText(from)) to.value = from.value;
        // The hint for copying by hand stays once the page has shown it.
        if (from.classList.contains('share-hint') && !from.hidden) to.hidden = false;
        if (from.tagName === 'IMG' && from.getAttribute('data-picture') === to.getAttribute('data-picture') &&
            from.hasAttribute('src')) {
          to.setAttribute('src', from.getAttribute('src'));
        }
        return !unchanged.has(from);
      },
    });
    patched(message);
  }

  // What changed in the tree since the frame before: only that is touched, so
  // every element the host kept stays the same element.
  function applyChange(message) {
    applied = Math.max(applied, message.applied || 0);
    adoptTokens(message.tokens);
    changeElement(document.getElementById('app'), message.change);
    patched(message);
  }
  function changeElement(element, change) {
    const attributes = change.a;
    for (const name in attributes) {
      if (attributes[name] === null) element.removeAttribute(name);
      else element.setAttribute(name, attributes[name]);
    }
    if (change.h !== undefined) element.innerHTML = change.h;
    if (change.c) setChildren(element, change.c);
    if (change.d) {
      const children = element.children;
      for (const [index, inner] of change.d) changeElement(children[index], inner);
    }
    if (attributes || change.h !== undefined || change.c) followHost(element);
  }
  // The children in the host's order: an entry is the index of an old child it keeps or the HTML of a new one.
  // The most kept children that are in order already stay where they are, the one holding the focus among them,
  // so moving the others in around them loses nobody's focus.
  function setChildren(parent, entries) {
    const old = Array.from(parent.children);
    const kept = entries.filter(function (entry) { return typeof entry === 'number'; });
    const keeps = new Set(kept);
    old.forEach(function (child, index) {
      if (!keeps.has(index)) child.remove();
    });
    const focused = old.findIndex(function (child) { return child.contains(document.activeElement); });
    const stays = inOrder(kept, keeps.has(focused) ? focused : -1);
    let anchor = null;
    for (let i = entries.length - 1; i >= 0;) {
      if (typeof entries[i] === 'number') {
        const child = old[entries[i--]];
        if (!stays.has(child) && child.nextElementSibling !== anchor) parent.insertBefore(child, anchor);
        anchor = child;
        continue;
      }
      // A run of new children goes in at once, parsed in the parent's place (an icon's among them).
      let html = '';
      let count = 0;
      for (; i >= 0 && typeof entries[i] === 'string'; i--, count++) html = entries[i] + html;
      if (anchor) anchor.insertAdjacentHTML('beforebegin', html);
      else parent.insertAdjacentHTML('beforeend', html);
      for (; count > 0; count--) anchor = anchor ? anchor.previousElementSibling : parent.lastElementChild;
    }
    function inOrder(indices, required) {
      // Where the focused child must stay, only the children on its side of it in both orders may stay too.
      const at = indices.indexOf(required);
      const candidates = indices.filter(function (index, place) {
        return required < 0 || place === at || (place < at) === (index < required);
      });
      // The longest increasing run of old places, by the tails of the runs of each length.
      const tails = [];
      const before = [];
      candidates.forEach(function (index, place) {
        let low = 0;
        let high = tails.length;
        while (low < high) {
          const middle = (low + high) >> 1;
          if (candidates[tails[middle]] < index) low = middle + 1;
          else high = middle;
        }
        before[place] = low > 0 ? tails[low - 1] : -1;
        tails[low] = place;
      });
      const result = new Set();
      for (let place = tails.length ? tails[tails.length - 1] : -1; place >= 0; place = before[place])
        result.add(old[candidates[place]]);
      return result;
    }
  }
  // A field, switch or menu the host redrew shows the host's value, as a whole tree makes it show.
  function followHost(element) {
    if (element.tagName === 'OPTION') element = element.parentElement;
    if (element.tagName === 'SELECT') {
      element.selectedIndex = Array.from(element.options).findIndex(function (option) {
        return option.hasAttribute('selected');
      });
    } else if (element.tagName === 'INPUT' && (element.type === 'checkbox' || element.type === 'radio')) {
      element.checked = element.hasAttribute('checked');
    } else if (isField(element) && element.type !== 'file') {
      element.tandriHost = element.defaultValue;
      if (!keepsOwnText(element)) element.value = element.defaultValue;
    }
  }
  function keepsOwnText(field) {
    return field === document.activeElement && isField(field) && unsettled(field);
  }

  // What follows every tree, whole or changed.
  function patched(message) {
    // A text field the host answered with text of its own (a cut, or its old value) shows that
    // text once the host has applied all the field sent, even where no part of the tree changed.
    // Its value attribute is the host's text; a text editor's content is not kept that way.
    document.querySelectorAll('input[data-input]').forEach(function (field) {
      if (!unsettled(field) && field.value !== field.defaultValue) field.value = field.defaultValue;
    });
    showPictures();
    hostFocus = message.focused;
    followFocus(hostFocus);
    observeGeometry();
    scrollToTargets();
    watchRowsToCome();
    fitScaledTexts();
    window.dispatchEvent(new CustomEvent('tandri-patched'));
  }

  function showPictures() {
    document.querySelectorAll('img[data-picture]').forEach(function (image) {
      const source = '/picture/' + encodeURIComponent(image.getAttribute('data-picture')) + query;
      if (image.getAttribute('src') !== source) image.setAttribute('src', source);
    });
  }

  // The host's focus binding moves the focus too, once it has heard all the
  // page said; until then the person's own focus stands.
  function followFocus(focused) {
    if (!settled()) return;
    const active = document.activeElement;
    if (focused) {
      const target = document.querySelector('[data-focus="' + CSS.escape(focused) + '"]');
      if (target && target !== active) target.focus();
    } else if (active && active.hasAttribute && active.hasAttribute('data-focus')) {
      active.blur();
    }
  }

  const observed = new WeakSet();
  const sizes = new Map();
  const resizeObserver = new ResizeObserver(function (entries) {
    for (const entry of entries) {
      const node = entry.target.getAttribute('data-geometry');
      const box = entry.borderBoxSize && entry.borderBoxSize[0];
      const width = box ? box.inlineSize : entry.contentRect.width;
      const height = box ? box.blockSize : entry.contentRect.height;
      const key = width + 'x' + height;
      if (sizes.get(node) === key) continue;
      sizes.set(node, key);
      send(node, 'geometry', { width: width, height: height });
    }
  });
  function observeGeometry() {
    document.querySelectorAll('[data-geometry]').forEach(function (element) {
      if (!observed.has(element)) {
        observed.add(element);
        resizeObserver.observe(element);
      }
    });
  }

  const scrolled = new Map();
  function scrollToTargets() {
    document.querySelectorAll('[data-scroll-to]').forEach(function (scroller) {
      const id = scroller.getAttribute('data-scroll-to');
      const serial = id + '#' + scroller.getAttribute('data-scroll-serial');
      if (scrolled.get(scroller) === serial) return;
      const target = Array.from(scroller.querySelectorAll('[data-key]')).find(function (e) {
        return e.getAttribute('data-key') === id;
      });
      if (!target) return;
      scrolled.set(scroller, serial);
      scrollWithin(nearestScroller(target, scroller), target, scroller.getAttribute('data-scroll-anchor') || 'center');
    });
  }
  // The scroll view itself or one inside it: scrollIntoView would scroll every container above too, the window's
  // bars off-screen with them.
  function nearestScroller(target, scrollView) {
    for (let element = target.parentElement; element && element !== scrollView; element = element.parentElement) {
      const style = getComputedStyle(element);
      if (/auto|scroll/.test(style.overflowY + style.overflowX) &&
          (element.scrollHeight > element.clientHeight || element.scrollWidth > element.clientWidth)) return element;
    }
    return scrollView;
  }
  function scrollWithin(container, target, anchor) {
    const box = container.getBoundingClientRect();
    const placed = target.getBoundingClientRect();
    const share = anchor === 'start' ? 0 : anchor === 'end' ? 1 : 0.5;
    container.scrollTop += placed.top - box.top - container.clientTop -
      share * (container.clientHeight - placed.height);
    container.scrollLeft += placed.left - box.left - container.clientLeft -
      0.5 * (container.clientWidth - placed.width);
  }

  // A list builds its rows as they come near view. Where its built rows end,
  // a mark stands for the rest, as tall as they would be (by the rows above
  // it), so the page scrolls as it would with all of them; once the mark
  // nears view, the page asks for the rows up to as far as the view reaches.
  const rowsObserver = new IntersectionObserver(function (entries) {
    for (const entry of entries) if (entry.isIntersecting) askForRows(entry.target, entry);
  }, { rootMargin: '400px 0px' });
  function watchRowsToCome() {
    document.querySelectorAll('[data-more]').forEach(function (mark) {
      let height = 0;
      let count = 0;
      for (let row = mark.previousElementSibling; row && count < 20; row = row.previousElementSibling) {
        height += row.getBoundingClientRect().height;
        count += 1;
      }
      mark.tandriRowHeight = count && height > 0 ? height / count : 48;
      mark.style.height = Number(mark.getAttribute('data-left')) * mark.tandriRowHeight + 'px';
      // Observed afresh, it is heard once more if it still shows with the rows that came.
      rowsObserver.unobserve(mark);
      rowsObserver.observe(mark);
    });
  }
  function askForRows(mark, entry) {
    const node = mark.getAttribute('data-more');
    const reach = Math.max(0, entry.intersectionRect.bottom - entry.boundingClientRect.top);
    const wanted = Number(mark.getAttribute('data-built')) + Math.ceil(reach / mark.tandriRowHeight) + 10;
    const built = mark.getAttribute('data-built');
    if (mark.tandriAsked && mark.tandriAsked.built === built && mark.tandriAsked.wanted >= wanted) return;
    mark.tandriAsked = { built: built, wanted: wanted };
    send(node, 'scroll', { index: wanted });
  }

  // A text that may shrink does so, down to its factor, before it is cut; a patch may have reset its zoom, and a
  // kept one is measured afresh. The run of glyphs is measured, for the rounded scroll width can hide a cut.
  function fitScaledTexts() {
    const glyphs = document.createRange();
    document.querySelectorAll('[data-min-scale]').forEach(function (text) {
      text.style.removeProperty('zoom');
      glyphs.selectNodeContents(text);
      // The text's own padding and border take room the glyphs cannot use, and shrink with them.
      const style = getComputedStyle(text);
      const needed = glyphs.getBoundingClientRect().width + parseFloat(style.paddingLeft) +
        parseFloat(style.paddingRight) + parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
      const fit = Math.floor((text.getBoundingClientRect().width / needed) * 1000) / 1000;
      if (fit >= 1) return;
      const least = Number(text.getAttribute('data-min-scale'));
      let zoom = Math.max(least, fit);
      text.style.zoom = zoom;
      // Glyphs do not scale quite in proportion: a run still too wide, by a hair, shrinks a little more, within
      // the factor.
      for (let tries = 0; tries < 3 && zoom > least; ++tries) {
        const box = text.getBoundingClientRect().width;
        const run = glyphs.getBoundingClientRect().width;
        if (run <= box) break;
        zoom = Math.max(least, Math.floor((zoom * box / run - 0.002) * 1000) / 1000);
        text.style.zoom = zoom;
      }
    });
  }
  window.addEventListener('resize', fitScaledTexts);
  // A font that comes in late measures otherwise.
  document.fonts.addEventListener('loadingdone', fitScaledTexts);

  // A click on a button leaves the focus where it is, as a tap does on a phone.
  document.addEventListener('mousedown', function (event) {
    if (event.target.closest('button') && document.activeElement && isField(document.activeElement)) {
      event.preventDefault();
    }
  });
  document.addEventListener('click', function (event) {
    const element = event.target.closest('[data-tap],[data-select],[data-swipe],[data-refresh],[data-dismiss],[data-alert]');
    if (!element || element.disabled) return;
    if (element.tagName === 'SELECT') return;
    if (element.hasAttribute('data-tap')) send(element.getAttribute('data-tap'), 'tap');
    else if (element.hasAttribute('data-select')) send(element.getAttribute('data-select'), 'select', { text: element.getAttribute('data-value') });
    else if (element.hasAttribute('data-swipe')) send(element.getAttribute('data-swipe'), 'swipeAction', { index: Number(element.getAttribute('data-index')) });
    else if (element.hasAttribute('data-refresh')) send(element.getAttribute('data-refresh'), 'refresh');
    else if (element.hasAttribute('data-dismiss')) send(element.getAttribute('data-dismiss'), 'dismissSheet');
    else if (element.hasAttribute('data-alert')) send(element.getAttribute('data-alert'), 'alertButton', { index: Number(element.getAttribute('data-index')) });
  });
  // Escape leaves a pushed page, as its back button does, while nothing is over it.
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'Escape' || isField(event.target)) return;
    const layers = document.querySelectorAll('.modal, .root-layer');
    const top = layers[layers.length - 1];
    if (top && top.hasAttribute('data-back')) send(top.getAttribute('data-back'), 'dismissSheet');
  });
  // The share panel copies in the page; where the page may not write the
  // clipboard, it selects the text for the person to copy, and that copy
  // completes the panel instead.
  async function copyShared(layer) {
    const panel = document.getElementById(layer);
    const field = panel && panel.querySelector('.share-text');
    if (!field) return;
    try {
      if (!navigator.clipboard || !navigator.clipboard.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(field.value);
    } catch (error) {
      field.focus();
      field.select();
      panel.querySelector('.share-hint').hidden = false;
      return;
    }
    send(layer, 'shareCompleted');
  }
  // A paste button reads the clipboard only when clicked; refused, it leaves
  // the person in the field of its layer, where an ordinary paste is an edit.
  async function pasteFrom(button) {
    const node = button.getAttribute('data-paste');
    let text = '';
    try {
      if (!navigator.clipboard || !navigator.clipboard.readText) throw new Error('no clipboard');
      text = await navigator.clipboard.readText();
    } catch (error) {
      const layer = button.closest('.modal, .root-layer');
      const field = layer && layer.querySelector('textarea[data-input], input[data-input]');
      if (field) field.focus();
      return;
    }
    send(node, 'paste', text ? { text: text } : {});
  }
  document.addEventListener('click', function (event) {
    const element = event.target.closest('[data-share-copy],[data-share-cancel],[data-paste]');
    if (!element || element.disabled) return;
    if (element.hasAttribute('data-share-copy')) copyShared(element.getAttribute('data-share-copy'));
    else if (element.hasAttribute('data-share-cancel')) send(element.getAttribute('data-share-cancel'), 'dismissSheet');
    else pasteFrom(element);
  });
  document.addEventListener('copy', function (event) {
    const field = event.target.closest && event.target.closest('.share-text');
    if (field) send(field.getAttribute('data-share-text'), 'shareCompleted');
  });
  // Text being composed is not yet the person's text; only what they commit is sent.
  document.addEventListener('compositionstart', function (event) {
    composing = event.target;
  });
  document.addEventListener('compositionend', function (event) {
    composing = null;
    if (event.target.hasAttribute('data-input')) enqueue(event.target, 'data-input', 'input');
  });
  document.addEventListener('input', function (event) {
    const element = event.target;
    if (event.isComposing || element === composing) return;
    if (element.hasAttribute('data-input')) enqueue(element, 'data-input', 'input');
  });
  document.addEventListener('change', function (event) {
    const element = event.target;
    if (element.hasAttribute('data-toggle')) send(element.getAttribute('data-toggle'), 'toggle', { flag: element.checked });
    else if (element.tagName === 'SELECT' && element.hasAttribute('data-select')) send(element.getAttribute('data-select'), 'select', { text: element.value });
    else if (element.hasAttribute('data-photo') && element.files && element.files.length) upload(element);
  });
  // A date field shows the host's text of its value, one segment per field. The arrow keys and its stepper change
  // the segment in hand, digits type it; each field wraps on its own, so a time never moves to another day. The
  // new value goes to the host in plain form ("2026-12-27", "11:00"), which it reads in the picker's calendar.
  // Each segment's least and greatest value and how many digits it types; a day's greatest is its month's length.
  const segmentRanges = { year: [1, 9999, 4], month: [1, 12, 2], day: [1, 31, 2], hour: [0, 23, 2], hour12: [1, 12, 2],
    minute: [0, 59, 2] };
  function dateParts(value) {
    const found = /^(?:(\d{4})-(\d{2})-(\d{2}))?T?(?:(\d{2}):(\d{2}))?$/.exec(value || '');
    if (!found) return null;
    const number = function (index) { return found[index] === undefined ? null : Number(found[index]); };
    return { year: number(1), month: number(2), day: number(3), hour: number(4), minute: number(5) };
  }
  function dateText(parts) {
    const pad = function (number, width) { return String(number).padStart(width, '0'); };
    const day = parts.year === null ? '' : pad(parts.year, 4) + '-' + pad(parts.month, 2) + '-' + pad(parts.day, 2);
    const time = parts.hour === null ? '' : pad(parts.hour, 2) + ':' + pad(parts.minute, 2);
    return day && time ? day + 'T' + time : day || time;
  }
  // What the field last sent while the host has yet to answer it, else the host's value.
  function fieldParts(field) {
    return dateParts(unsettled(field) && field.tandriValue ? field.tandriValue : field.getAttribute('data-value'));
  }
  function daysIn(year, month) {
    return new Date(Date.UTC(year, month, 0)).getUTCDate();
  }
  function wrapped(value, count, first) {
    return ((((value - first) % count) + count) % count) + first;
  }
  // The parts with one segment stepped by step, or set to typed; null for a typed value the segment cannot hold.
  function changedParts(parts, unit, step, typed) {
    const set = typed !== undefined;
    if (set) {
      const range = segmentRanges[unit];
      const greatest = unit === 'day' ? daysIn(parts.year, parts.month) : range && range[1];
      if (!range || typed < range[0] || typed > greatest) return null;
    }
    const next = Object.assign({}, parts);
    if (unit === 'year') next.year = set ? typed : Math.min(9999, Math.max(1, parts.year + step));
    else if (unit === 'month') next.month = set ? typed : wrapped(parts.month + step, 12, 1);
    else if (unit === 'day') next.day = set ? typed : wrapped(parts.day + step, daysIn(parts.year, parts.month), 1);
    else if (unit === 'hour') next.hour = set ? typed : wrapped(parts.hour + step, 24, 0);
    else if (unit === 'hour12') next.hour = set ? (typed % 12) + (parts.hour >= 12 ? 12 : 0) : wrapped(parts.hour + step, 24, 0);
    else if (unit === 'minute') next.minute = set ? typed : wrapped(parts.minute + step, 60, 0);
    else if (unit === 'dayPeriod') next.hour = (parts.hour + 12) % 24;
    if (next.year !== null) next.day = Math.min(next.day, daysIn(next.year, next.month));
    return next;
  }
  function changeDate(field, unit, step, typed) {
    if (field.getAttribute('aria-disabled') === 'true') return false;
    const current = fieldParts(field);
    const next = current && changedParts(current, unit, step, typed);
    if (!next) return false;
    field.tandriValue = dateText(next);
    enqueue(field, 'data-date', 'setDate', { text: field.tandriValue });
    return true;
  }
  // A year counts once all its digits are in; a digit that cannot extend what was typed starts it again.
  function typeDigit(field, segment, unit, digit) {
    const typed = (segment.tandriTyped || '') + digit;
    if (unit === 'year' && typed.length < 4) segment.tandriTyped = typed;
    else if (changeDate(field, unit, 0, Number(typed))) segment.tandriTyped = typed;
    else segment.tandriTyped = changeDate(field, unit, 0, Number(digit)) ? digit : '';
  }
  function segmentInHand(field) {
    const active = document.activeElement;
    if (active && active.parentElement === field && active.classList.contains('dps')) return active;
    return field.querySelectorAll('.dps')[field.tandriSegment || 0] || null;
  }
  document.addEventListener('focusin', function (event) {
    const segment = event.target;
    if (!segment.classList || !segment.classList.contains('dps')) return;
    const field = segment.parentElement;
    field.tandriSegment = Array.prototype.indexOf.call(field.querySelectorAll('.dps'), segment);
    segment.tandriTyped = '';
  });
  document.addEventListener('keydown', function (event) {
    const segment = event.target;
    if (!segment.classList || !segment.classList.contains('dps') || event.altKey || event.ctrlKey || event.metaKey) return;
    const field = segment.parentElement;
    const unit = segment.getAttribute('data-unit');
    const segments = Array.prototype.slice.call(field.querySelectorAll('.dps'));
    const after = segments[segments.indexOf(segment) + 1];
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      changeDate(field, unit, event.key === 'ArrowUp' ? 1 : -1);
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      const next = event.key === 'ArrowLeft' ? segments[segments.indexOf(segment) - 1] : after;
      if (next) next.focus();
    } else if (/^[0-9]$/.test(event.key) && segmentRanges[unit]) {
      typeDigit(field, segment, unit, event.key);
      // A segment typed full, or one no further digit could keep in range, hands on to the next.
      const typed = segment.tandriTyped;
      const range = segmentRanges[unit];
      if (typed && (typed.length === range[2] || Number(typed + '0') > range[1])) {
        if (after) after.focus();
        else segment.tandriTyped = '';
      }
    } else if (unit === 'dayPeriod' && /^[ap]$/i.test(event.key)) {
      const parts = fieldParts(field);
      if (parts && (parts.hour >= 12) !== (event.key.toLowerCase() === 'p')) changeDate(field, unit, 1);
    } else {
      return;
    }
    event.preventDefault();
  });
  // The stepper changes the segment in hand and leaves the focus where it is.
  document.addEventListener('mousedown', function (event) {
    if (event.target.closest && event.target.closest('.dpk')) event.preventDefault();
  });
  document.addEventListener('click', function (event) {
    const button = event.target.closest && event.target.closest('.dpk button');
    if (!button || button.disabled) return;
    const field = button.closest('.dpf');
    const segment = segmentInHand(field);
    if (segment) changeDate(field, segment.getAttribute('data-unit'), Number(button.getAttribute('data-step')));
  });
  document.addEventListener('focusin', function (event) {
    if (event.target.hasAttribute && event.target.hasAttribute('data-focus')) enqueue(event.target, 'data-focus', 'focus', { flag: true });
  });
  document.addEventListener('focusout', function (event) {
    // A field still the page's focus lost only the window's (another window, a desktop notification): as on a
    // phone, the field keeps it, and the host's binding with it.
    if (event.target === document.activeElement) return;
    if (event.target.hasAttribute && event.target.hasAttribute('data-focus')) enqueue(event.target, 'data-focus', 'focus', { flag: false });
  });

  // A list pulled down past its top (the wheel turned up there) refreshes, once per pull; its control shows
  // while the page waits.
  let pulled = 0;
  let pullEnds = 0;
  document.addEventListener('wheel', function (event) {
    const list = event.deltaY < 0 && event.target.closest && event.target.closest('.ls');
    const control = list && list.querySelector(':scope > .refresh');
    if (!control || list.scrollTop > 0 || control.classList.contains('pulled')) {
      pulled = 0;
      return;
    }
    if (event.timeStamp > pullEnds) pulled = 0;
    pullEnds = event.timeStamp + 300;
    pulled -= event.deltaY;
    if (pulled < 200) return;
    pulled = 0;
    control.classList.add('pulled');
    setTimeout(function () { control.classList.remove('pulled'); }, 1200);
    send(control.getAttribute('data-refresh'), 'refresh');
  }, { passive: true });

  // A drag starts once the pointer has moved the node's minimum distance; the
  // click that ends it then taps nothing under the pointer.
  let drag = null;
  let swallowClick = false;
  document.addEventListener('pointerdown', function (event) {
    swallowClick = false; // a drag that ended off any element left no click to swallow
    const element = event.target.closest('[data-drag]');
    if (element) {
      drag = { node: element.getAttribute('data-drag'), x: event.clientX, y: event.clientY,
               min: Number(element.getAttribute('data-drag-min') || 0), started: false };
    }
  });
  function dragTranslation(event) {
    return { width: event.clientX - drag.x, height: event.clientY - drag.y };
  }
  document.addEventListener('pointermove', function (event) {
    if (!drag) return;
    const translation = dragTranslation(event);
    if (!drag.started && Math.hypot(translation.width, translation.height) < drag.min) return;
    drag.started = true;
    send(drag.node, 'dragChanged', translation);
  });
  document.addEventListener('pointerup', function (event) {
    if (!drag) return;
    if (drag.started) {
      send(drag.node, 'dragEnded', dragTranslation(event));
      swallowClick = true;
    }
    drag = null;
  });
  document.addEventListener('click', function (event) {
    if (!swallowClick) return;
    swallowClick = false;
    event.stopPropagation();
    event.preventDefault();
  }, true);

  function reportScene() {
    post('/scene', { phase: document.visibilityState === 'visible' ? 'active' : 'background' }).catch(function () {});
  }
  const dark = window.matchMedia('(prefers-color-scheme: dark)');
  function reportScheme() {
    post('/scene', { scheme: dark.matches ? 'dark' : 'light' }).catch(function () {});
  }
  document.addEventListener('visibilitychange', reportScene);
  // A closed page leaves the app in the background.
  window.addEventListener('pagehide', function () {
    fetch('/scene' + query, {
      method: 'POST', keepalive: true, headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phase: 'background' }),
    }).catch(function () {});
  });
  dark.addEventListener('change', reportScheme);

  // Notifications sit outside #app, which the trees replace: a banner for
  // each new one, and the list of those still shown. Their texts are the
  // partner's, so they go in as text only. Clicking one opens it.
  const notices = document.getElementById('notices');
  const banners = document.createElement('div');
  banners.className = 'notice-banners';
  banners.setAttribute('role', 'status');
  banners.setAttribute('aria-live', 'polite');
  const list = document.createElement('details');
  list.className = 'notice-list';
  const summary = document.createElement('summary');
  const entries = document.createElement('ul');
  list.append(summary, entries);
  notices.append(banners, list);
  let bannered = null; // the newest serial shown, none before the first frame
  let noticesShown = null; // the title, language and notices the page shows now
  function noticeElement(tag, notice) {
    const element = document.createElement(tag);
    element.className = 'notice';
    element.setAttribute('data-notice', notice.id);
    const title = document.createElement('strong');
    title.textContent = notice.title;
    const body = document.createElement('span');
    body.textContent = notice.body;
    element.append(title, body);
    return element;
  }
  function showNotices(frame) {
    const shown = frame.notices || [];
    // A frame that changes none of them (most trees) leaves their elements alone, and the focus with them.
    const showing = JSON.stringify([frame.title, pageIsChinese(), shown]);
    if (showing === noticesShown) return;
    noticesShown = showing;
    document.title = frame.title;
    const newest = shown.reduce(function (most, notice) { return Math.max(most, notice.serial); }, 0);
    // What was shown before the page opened is listed, not bannered again.
    if (bannered === null) bannered = newest;
    shown.forEach(function (notice) {
      if (notice.serial <= bannered) return;
      const banner = noticeElement('div', notice);
      banners.appendChild(banner);
      setTimeout(function () { banner.remove(); }, 6000);
    });
    bannered = Math.max(bannered, newest);
    const count = document.createElement('span');
    count.className = 'notice-count';
    count.textContent = String(shown.length);
    summary.replaceChildren(pageIsChinese() ? '\u901a\u77e5' : 'Notifications', count);
    list.hidden = shown.length === 0;
    entries.replaceChildren.apply(entries, shown.slice().reverse().map(function (notice) {
      const entry = noticeElement('li', notice);
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'notice-close';
      close.setAttribute('aria-label', 'Close');
      close.textContent = '\u00d7';
      entry.appendChild(close);
      return entry;
    }));
  }
  notices.addEventListener('click', function (event) {
    const element = event.target.closest('[data-notice]');
    if (!element) return;
    const id = element.getAttribute('data-notice');
    const closing = event.target.closest('.notice-close');
    post(closing ? '/notice/close' : '/notice/open', { id: id }).catch(function () {});
    banners.querySelectorAll('.notice').forEach(function (banner) {
      if (banner.getAttribute('data-notice') === id) banner.remove();
    });
  });

  // The host asks for an address to be opened; only an https one opens, in a
  // new tab that gets neither this page as its opener nor a referrer. The host
  // checked the address in the form it sends, so one this browser would
  // write otherwise (and might send elsewhere) is not opened.
  let openedSerial = null; // none before the first frame: what was asked before the page opened stays shut
  function openAsked(frame) {
    const asked = frame.opened;
    const serial = asked ? asked.serial : 0;
    const isNew = openedSerial !== null && serial > openedSerial;
    openedSerial = Math.max(openedSerial || 0, serial);
    if (!isNew) return;
    let url;
    try {
      url = new URL(asked.url);
    } catch {
      return;
    }
    if (url.protocol !== 'https:' || url.href !== asked.url) return;
    const anchor = document.createElement('a');
    anchor.href = asked.url;
    anchor.target = '_blank';
    anchor.rel = 'noopener noreferrer';
    anchor.click();
  }

  // The host wrote its pasteboard: the page's clipboard follows, once per
  // write; a write from before the page opened is not repeated.
  let copiedSerial = null;
  function copyAsked(frame) {
    const copied = frame.copied;
    const previous = copiedSerial;
    copiedSerial = Math.max(previous || 0, copied ? copied.serial : 0);
    if (previous === null || copiedSerial === previous) return;
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(copied.text).catch(function () {});
  }

  let tree = null;
  const source = new EventSource('/events' + query);
  source.onmessage = function (message) {
    const frame = JSON.parse(message.data);
    // A frame that only changes the notices leaves the view alone.
    if (frame.tree !== tree) {
      tree = frame.tree;
      if (frame.html !== undefined) patch(frame);
      else applyChange(frame);
    }
    showNotices(frame);
    openAsked(frame);
    copyAsked(frame);
  };
  // The stream reconnects by itself while the program runs; a break it cannot mend is a stopped program.
  source.onerror = checkRunning;
  reportScene();
  reportScheme();
})();
