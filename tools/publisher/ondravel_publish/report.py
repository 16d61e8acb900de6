"""--report ACCESS_LOG: the publisher's view of a rollout, read from the server's access log. A
host confirms a version it downloaded whole with the agent ConfirmeTelechargement; for each
version and channel the report counts the distinct hosts that confirmed it with a 2xx answer.
The queries carry no token of the installation (a stable host's requests are those of every
earlier release), so a host is told apart by its client address: hosts behind one NAT or proxy
count once, and a host whose address changed counts twice."""

import re
from urllib.parse import parse_qsl, urlsplit

from .channels import DEFAULT_CHANNEL
from .errors import PublishError
from .protocol import CONFIRMATION_AGENT

# nginx's combined format (the publisher's configuration writes no other):
# ADDRESS - USER [TIME] "REQUEST" STATUS BYTES "REFERER" "AGENT"
COMBINED = re.compile(r'(?P<address>\S+) \S+ \S+ \[[^\]]*\] "(?P<request>[^"]*)" (?P<status>\d{3}) ')


def confirmation(line):
    """(address, version, channel) of an access-log line that confirms a version, else None."""
    match = COMBINED.match(line)
    if not match or not match.group("status").startswith("2"):
        return None
    words = match.group("request").split(" ")
    if len(words) != 3:
        return None
    target = urlsplit(words[1])
    if target.path.rsplit("/", 1)[-1] != CONFIRMATION_AGENT:
        return None
    arguments = dict(parse_qsl(target.query, keep_blank_values=True))
    version = arguments.get("version")
    if not version:
        return None
    return match.group("address"), version, arguments.get("canal") or DEFAULT_CHANNEL


def count_confirmations(lines):
    """(version, channel) -> the set of addresses that confirmed it."""
    hosts = {}
    for line in lines:
        found = confirmation(line)
        if found:
            address, version, channel = found
            hosts.setdefault((version, channel), set()).add(address)
    return hosts


def report(path):
    """The report's text."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            hosts = count_confirmations(log)
    except OSError as error:
        raise PublishError(f"--report: cannot read {path}: {error.strerror or error}")
    rows = [f"{'version':<20} {'channel':<12} hosts"]
    rows += [f"{version:<20} {channel:<12} {len(addresses)}" for (version, channel), addresses in sorted(hosts.items())]
    rows.append(f"(hosts told apart by their client address: the requests carry no installation token; "
                f"{sum(len(a) for a in hosts.values())} confirmations in {path})")
    return "\n".join(rows)
