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

  // `params` as arguments. --fit goes with a picture of the user's (the
  // shipped test.pcx is shown as it is), so it waits for one.
  function commandLine(params, withPicture) {
    const args = [];
    for (const [name, value] of params) {
      if (pageOptions.includes(name) || (name === 'fit' && !withPicture)) continue;
      args.push(value === '' ? `--${name}` : `--${name}=${value}`);
    }
    return args;
  }

  // A query string that a person can read: ':' and '/' (4:3, pictures/x.png)
  // stay as they are, as they may in a query.
  function query(params) {
    const text = params.toString().replace(/%3A/gi, ':').replace(/%2F/gi, '/');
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

  return { commandLine, shareLink, program, programs };
})();
