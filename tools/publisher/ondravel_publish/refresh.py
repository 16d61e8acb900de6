"""--refresh-index: the live indexes stamped again, with the next serial and a new expiry, and signed;
no package, part, answer or list is touched. --rollout rewrites them the same way, with the named
versions' rollouts changed."""

import os
import tempfile

from .errors import PublishError, UsageError
from .index import IndexSigner, LocalIndex, ServerIndex, next_stamp, served_channels
from .server import ServerTree


def sources(options):
    """The index of each source named on the command line: for a server, the live tree's of each
    channel, replaced through the served link."""
    found = []
    if options.server:
        served = ServerTree(options.server, options).served
        found += [ServerIndex(served)] + [ServerIndex(served, channel) for channel in served_channels(served)]
    if options.local:
        found.append(LocalIndex(os.path.abspath(options.local), options.list_name))
    return found


def read_live(places, options):
    """The indexes the places hold, each one there, signed again only with a key, all of one application."""
    live = [place.read() for place in places]
    for place, index in zip(places, live):
        if index is None:
            raise PublishError(f"{place.path}: no index to refresh: publish first")
        if index.signature and not options.sign_key:
            raise UsageError(f"{place.path} is signed: give --sign-key to sign it again")
    applications = {index.stamp.application for index in live} | ({options.application} - {None})
    if len(applications) > 1:
        raise PublishError("the indexes and --application name several applications: "
                           + ", ".join(sorted(applications)))
    return live


def refresh_indexes(options, edit=lambda index: index.text, check=lambda live: None):
    """Stamps and signs every live index again, its text changed by edit (none by default) once
    check accepted the live indexes, all signed before any is replaced; the new stamp."""
    places = sources(options)
    live = read_live(places, options)
    check(live)
    stamp = next_stamp(live[0].stamp.application, live, options.expires)
    if options.dry_run:
        for place in places:
            print(f"ondravel-publish: dry run: would write {place.path} with the {stamp.describe()}")
        return stamp
    texts = [index.restamped(stamp, edit(index)) for index in live]
    with tempfile.TemporaryDirectory(prefix="ondravel-publish-") as scratch:
        signer = IndexSigner(stamp, options, scratch)
        signatures = [signer.sign(text, f"source{number}") for number, text in enumerate(texts)]
    for place, text, signature in zip(places, texts, signatures):
        place.write(text, signature)
    return stamp
