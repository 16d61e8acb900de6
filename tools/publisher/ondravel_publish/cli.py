"""The command line of ondravel-publish: its arguments, its run and its exit status."""

import argparse
import os
import re
import sys
import tempfile
import zipfile

import ondravel_publish

from .channels import make_chains, read_order, uses_channels
from .errors import PublishError, UsageError
from .index import DEFAULT_EXPIRY, IndexSigner, next_stamp, parse_duration
from .local import live_local_index, publish_local
from .options import PASSWORD_VARIABLE, check_options, check_refresh_options
from .packages import build_chain_packages
from .refresh import refresh_indexes
from .report import report
from .rollout import carry_rollouts, check_named, parse_rollout_argument, with_rollouts
from .server import ServerTree
from .signing import sign_packages
from .versions import parse_size, read_versions


def checked(pattern, explanation):
    """An argparse type: the text when it matches pattern, else the explanation as the error."""
    def check(text):
        if not re.fullmatch(pattern, text):
            raise argparse.ArgumentTypeError(f"'{text}' {explanation}")
        return text
    return check


def parsed(parse):
    """An argparse type: what parse makes of the text, its PublishError as the error."""
    def convert(text):
        try:
            return parse(text)
        except PublishError as error:
            raise argparse.ArgumentTypeError(str(error))
    return convert


def base_argument(text):
    checked(r"/?[A-Za-z0-9._~-]+(/[A-Za-z0-9._~-]+)*/?", "is not a plain URL path naming a folder (e.g. /updates)")(text)
    if ".." in text.split("/"):
        raise argparse.ArgumentTypeError(f"'{text}' climbs out with '..'")
    return text


def listen_argument(text):
    match = re.fullmatch(r"(?:(?:\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+):)?(\d{1,5})", text)
    if not match or not 0 < int(match.group(1)) < 65536:
        raise argparse.ArgumentTypeError(f"'{text}' is not an address nginx listens on ([HOST:]PORT, PORT 1 to 65535)")
    return text


class ArgumentParser(argparse.ArgumentParser):
    def error(self, message):
        """One line and the status 2, for every argument that cannot be read."""
        print(f"{self.prog}: {message}; see {self.prog} --help", file=sys.stderr)
        sys.exit(2)


def parse_arguments(arguments):
    parser = ArgumentParser(
        prog="ondravel-publish", description=ondravel_publish.__doc__.split("\n\n")[0],
        epilog="The depot layout, the server tree, the local directory and the release index are described in "
               "the README (sections \"Serving updates\" and \"The release index\"). Exit status: 0 published, "
               "1 the depot or the output cannot be used (one line says why), 2 a wrong command line.")
    parser.add_argument("depot", nargs="?", help="folder with one subfolder per version (none with --refresh-index)")
    parser.add_argument("--server", metavar="DIR", help="write the nginx update server into DIR (html/, nginx/)")
    parser.add_argument("--local", metavar="DIR", help="write a local update source (LOCAL_DIR) into DIR")
    parser.add_argument("--format", choices=("zip", "7z"), default="zip", help="how version trees are packed (default zip)")
    parser.add_argument("--mode", help="the hosts' EXTRACT_MODE, which names local packages (default: the format)")
    parser.add_argument("--part-size", type=parsed(parse_size), metavar="SIZE",
                        help="split every package into parts of SIZE bytes (K, M, G suffixes; default: one part)")
    parser.add_argument("--base", default="/updates", type=base_argument,
                        help="URL path of the agents (default /updates): URL_LANCEMENT is http://HOST:PORT followed by it")
    parser.add_argument("--application", help="NOM_APPLICATION of the hosts; the agents answer only it")
    parser.add_argument("--user", help="server account (NOM_NOTES); none: no Basic authentication")
    parser.add_argument("--password", help="server account password (MOT_DE_PASSE_NOTES); seen by other users "
                        f"in the process list: prefer --password-file or ${PASSWORD_VARIABLE}")
    parser.add_argument("--password-file", metavar="FILE", help="read the account password from the first line of FILE")
    parser.add_argument("--listen", default="127.0.0.1:8080", type=listen_argument,
                        help="address of the standalone nginx.conf (default 127.0.0.1:8080)")
    parser.add_argument("--rate-limit", metavar="RATE", type=checked(r"[1-9]\d*[kKmM]?", "is not an nginx rate (e.g. 200k)"),
                        help="nginx limit_rate for packages, e.g. 200k: a second's worth at once, then RATE a second (to watch progress)")
    parser.add_argument("--sign-key", metavar="FILE",
                        help="sign every package but the baseline, and the release index, with this minisign "
                             "secret key (hosts set [Security] PUBLIC_KEY)")
    parser.add_argument("--sign-password-file", metavar="FILE",
                        help="first line: the password of an encrypted --sign-key (none for a key made with -W)")
    parser.add_argument("--expires", metavar="DURATION", type=parsed(parse_duration), default=DEFAULT_EXPIRY,
                        help="the release index expires that long after now: 30s, 45m, 12h, 7d "
                             f"(default {DEFAULT_EXPIRY})")
    parser.add_argument("--refresh-index", action="store_true",
                        help="sign the live index of --server and --local again, with the next serial and a new "
                             "expiry, and touch nothing else (no depot)")
    parser.add_argument("--rollout", metavar="VERSION=SCHEDULE", action="append", type=parsed(parse_rollout_argument),
                        help="change the rollout of VERSION in the live index of --server and --local, and nothing "
                             "else (repeatable; no depot): PERCENT (0 halts it) or steps such as 10,50@+2d,100@+7d")
    parser.add_argument("--report", metavar="ACCESS_LOG",
                        help="print, for each version and channel, how many hosts confirmed it in the server's "
                             "access log (nginx's combined format)")
    parser.add_argument("--list-name", default="liste.txt", type=checked(r"[A-Za-z0-9._-]+", "is not a plain file name"),
                        help="name of the local list file (LOCAL_FILENAME, default liste.txt)")
    parser.add_argument("--changed-only", action="store_true",
                        help="pack each version with only the files that differ from the version before it "
                             "(a removed file cannot be expressed: hosts keep it)")
    parser.add_argument("--dry-run", action="store_true", help="say what would be published and write nothing")
    parser.add_argument("--version", action="version", version=f"ondravel-publish {ondravel_publish.VERSION}")
    return parser.parse_args(arguments)


def outputs(options):
    return ((f", server in {os.path.abspath(options.server)}" if options.server else "")
            + (f", local source in {os.path.abspath(options.local)}" if options.local else ""))


def stamp_summary(stamp, options):
    signed = options.sign_key and not options.dry_run
    return f"{stamp.describe()} ({'signed' if signed else 'unsigned'})" + \
        ("; dry run: nothing written" if options.dry_run else "")


def summary(versions, stamp, options):
    names = ", ".join(version.name for version in versions)
    return (f"ondravel-publish: {len(versions)} versions ({names})" + outputs(options)
            + (", packages signed" if options.sign_key and not options.dry_run else "")
            + (", " + stamp_summary(stamp, options) if stamp else
               ", no release index" + ("; dry run: nothing written" if options.dry_run else "")))


def live_indexes(options):
    """The outputs' live indexes (None for an output that has none yet)."""
    return (ServerTree(options.server, options).live_indexes() if options.server else []) + \
        ([live_local_index(options.local, options)] if options.local else [])


def index_stamp(options, live):
    """The stamp of the publication's index: the serial after the highest of the outputs' live
    indexes. An index names its application: a local source published without --application gets
    none, and one that has an index keeps it until it is published with its application again."""
    if options.application:
        return next_stamp(options.application, live, options.expires)
    for index in filter(None, live):
        raise UsageError(f"{options.local} holds the release index of {index.stamp.application}: "
                         f"give --application {index.stamp.application}")
    return None


def publish(options):
    """Publishes the depot into the outputs, under one index stamp; the versions and the stamp."""
    if options.depot is None:
        raise UsageError("give the depot folder (or --refresh-index to sign the live index again)")
    versions = read_versions(options.depot)
    check_options(options, versions)
    chains = make_chains(versions, read_order(options.depot))
    channels = uses_channels(versions)
    live = live_indexes(options)
    carry_rollouts(versions, live)
    stamp = index_stamp(options, live)
    with tempfile.TemporaryDirectory(prefix="ondravel-publish-") as scratch:
        packages = build_chain_packages(chains, options, scratch, channels)
        signing = options.sign_key and not options.dry_run
        signatures = sign_packages(chains, packages, options, scratch, channels) if signing else [{} for _ in chains]
        signer = IndexSigner(stamp, options, scratch) if stamp else None
        if options.server:
            ServerTree(options.server, options).publish(chains, packages, signatures, signer)
        if options.local:
            # A local source holds one list: the default channel's chain.
            packed = [packages[0][version.name][2] for version in chains[0].versions]
            publish_local(options.local, packed, packages[0], signatures[0], signer, options)
    return summary(versions, stamp, options)


def refresh(options):
    check_refresh_options(options)
    stamp = refresh_indexes(options)
    return "ondravel-publish: index refreshed" + outputs(options) + ", " + stamp_summary(stamp, options)


def change_rollouts(options):
    check_refresh_options(options, "--rollout")
    rollouts = dict(options.rollout)
    stamp = refresh_indexes(options, edit=lambda index: with_rollouts(index.text, rollouts),
                            check=lambda live: check_named(rollouts, live))
    changed = ", ".join(f"{name} {' '.join(fields)}" for name, fields in rollouts.items())
    return f"ondravel-publish: rollout of {changed}" + outputs(options) + ", " + stamp_summary(stamp, options)


def command(options):
    """The one thing the command line asks for."""
    if options.report:
        return report(options.report)
    if options.rollout:
        return change_rollouts(options)
    return refresh(options) if options.refresh_index else publish(options)


def main(arguments):
    options = parse_arguments(arguments)
    try:
        said = command(options)
    except UsageError as error:
        print(f"ondravel-publish: {error}", file=sys.stderr)
        return 2
    except (PublishError, OSError, zipfile.BadZipFile, UnicodeError) as error:
        print(f"ondravel-publish: {error}", file=sys.stderr)
        return 1
    print(said)
    return 0
