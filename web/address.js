// The page's address: its options as the program's command line, and the
// link that starts the same run elsewhere.
'use strict';

const rotozoomAddress = (() => {
  // The page's own options; every other one goes to the program, named as on
  // its command line (?monitor=4:3 is --monitor=4:3), so that the program's
  // parser says which it does not know.
  const pageOptions = ['picture', 'embed', 'program'];

  // The program the page runs: the demonstration, or one of the gallery
  // beside it (?program=fire), named as its first word on a command line.
  const programs = ['rotozoom', 'plasma', 'fire', 'tunnel', 'stars', 'twister'];
  function program(params) {
    return params.get('program') || 'rotozoom';
  }

  // One option of the address as the program's word: ?whole-pixels is --whole-pixels.
  const word = (name, value) => (value === '' ? `--${name}` : `--${name}=${value}`);

  // `params` as arguments. --fit goes with a picture of the user's (the
  // shipped test.pcx is shown as it is), so it waits for one.
  function commandLine(params, withPicture) {
    const args = [];
    for (const [name, value] of params) {
      if (pageOptions.includes(name) || (name === 'fit' && !withPicture)) continue;
      args.push(word(name, value));
    }
    return args;
  }

  // Takes out of `params` each option the run cannot have: an unknown name,
  // a desktop's option, a value out of range (`problem(word)` is the
  // program's reason for its word, '' for a good one), a program that is not
  // here. The result is the reasons, in the address's terms (?fps, not --fps),
  // so that the page says them and the run goes on with the rest.
  function leaveOut(params, problem) {
    const kept = [], reasons = [];
    for (const [name, value] of params) {
      let reason = '';
      if (name === 'program') {
        if (!programs.includes(value))
          reason = `no program "${value}" here: ${programs.slice(0, -1).join(', ')} or ${programs.at(-1)}`;
      } else if (!pageOptions.includes(name)) {
        reason = problem(word(name, value)).replace(/--([a-z][a-z-]*)/gi, '?$1');
      }
      if (reason) reasons.push(reason);
      else kept.push([name, value]);
    }
    for (const name of new Set(params.keys())) params.delete(name);
    for (const [name, value] of kept) params.append(name, value);
    return reasons;
  }

  // A query string that a person can read: ':' and '/' (4:3, pictures/x.png)
  // stay as they are, as they may in a query, and a flag is its name alone
  // (?whole-pixels).
  function query(params) {
    const pairs = [...params].map(([name, value]) => {
      const pair = new URLSearchParams([[name, value]]).toString();
      return value === '' ? pair.slice(0, -1) : pair;  // 'whole-pixels=' without its '='
    });
    const text = pairs.join('&').replace(/%3A/gi, ':').replace(/%2F/gi, '/');
    return text ? `?${text}` : '';
  }

  // The address of this page with the options in force: those of its own
  // address, the picture's address only while the run shows it.
  function shareLink(location, params, pictureAddress) {
    const kept = new URLSearchParams();
    for (const [name, value] of params) if (name !== 'picture') kept.append(name, value);
    if (pictureAddress) kept.append('picture', pictureAddress);
    return `${location.origin}${location.pathname}${query(kept)}`;
  }

  return { commandLine, leaveOut, query, shareLink, program, programs };
})();
