"""Staged rollout: the `rollout` and `critical` lines of a version in the release index, the
schedules they are written from, and --rollout, which changes them in the live indexes alone (the
next serial, signed again, nothing repacked). The hosts decide: each installation holds a bucket
from 0 to 9999, and a version is offered to the buckets below PERCENT * 100 of the step whose time
has come (README, "Staged rollout")."""

import calendar
import os
import re
import time

from .errors import PublishError
from .files import read_text
from .index import DURATION_UNITS, ROLLOUT_KEYWORD, TIME_FORMAT, TIME_PATTERN
# DEPOT/<version>/rollout holds a schedule; DEPOT/<version>/critical marks a security fix.
ROLLOUT_FILE = "rollout"
CRITICAL_FILE = "critical"


def _instant(when, now):
    """Seconds since 1970 of a step's time: "now", "+DURATION" (s, m, h or d after now) or an
    index time (YYYY-MM-DDTHH:MM:SSZ)."""
    if when == "now":
        return now
    relative = re.fullmatch(r"\+([0-9]{1,10})([smhd])", when)
    if relative:
        return now + int(relative.group(1)) * DURATION_UNITS[relative.group(2)]
    if re.fullmatch(TIME_PATTERN, when):
        try:
            return calendar.timegm(time.strptime(when, TIME_FORMAT))
        except ValueError:
            pass
    raise PublishError(f"'{when}' is not a step's time (now, +DURATION such as +2d, or YYYY-MM-DDTHH:MM:SSZ)")


def parse_schedule(text, now=None):
    """The index fields of a schedule: steps separated by commas, each PERCENT or PERCENT@WHEN
    (PERCENT 0 to 100, a '%' after it allowed), the times growing; a step without a time holds from
    the start and comes only first. "10" gives ["10"]; "10,50@+2d,100@+7d" gives three steps, the
    last two at absolute times from now."""
    now = int(time.time()) if now is None else now
    fields, last = [], None
    for number, step in enumerate(text.strip().split(",")):
        match = re.fullmatch(r"\s*(0|[1-9][0-9]{0,2})%?(?:@(\S+))?\s*", step)
        if not match or int(match.group(1)) > 100:
            raise PublishError(f"'{step}' is not a rollout step (PERCENT or PERCENT@WHEN, PERCENT 0 to 100)")
        percent, when = match.group(1), match.group(2)
        if when is None:
            if number:
                raise PublishError(f"'{text}': only the first step may go without a time")
            fields.append(percent)
            continue
        instant = _instant(when, now)
        if last is not None and instant <= last:
            raise PublishError(f"'{text}': the steps' times must grow")
        last = instant
        fields.append(f"{percent}@{time.strftime(TIME_FORMAT, time.gmtime(instant))}")
    return fields


def read_depot_rollout(folder, name):
    """The rollout fields DEPOT/<version>/rollout gives (a schedule on its first line), or None."""
    path = os.path.join(folder, ROLLOUT_FILE)
    if not os.path.exists(path):
        return None
    try:
        return parse_schedule(read_text(path).split("\n", 1)[0])
    except PublishError as error:
        raise PublishError(f"{name}/{ROLLOUT_FILE}: {error}")


def is_critical(folder):
    return os.path.exists(os.path.join(folder, CRITICAL_FILE))


def live_rollouts(text):
    """Version name -> the fields of its `rollout` line, in an index text."""
    found, current = {}, None
    for line in text.split("\n"):
        fields = line.split(" ")
        if fields[0] == "version" and len(fields) > 1:
            current = fields[1]
        elif fields[0] == ROLLOUT_KEYWORD and current is not None:
            found[current] = fields[1:]
    return found


def carry_rollouts(versions, live):
    """A version without DEPOT/<version>/rollout keeps the rollout the live indexes give it, so
    that a publication neither restarts nor releases a rollout in progress."""
    carried = {}
    for index in filter(None, live):
        carried.update(live_rollouts(index.text))
    for version in versions:
        if version.rollout is None:
            version.rollout = carried.get(version.name)


def with_rollouts(text, rollouts):
    """The index text with each named version's `rollout` line replaced by the new one, written
    right after its `version` line; every other line as it was."""
    lines, current = [], None
    for line in text.split("\n"):
        fields = line.split(" ")
        if fields[0] == "version" and len(fields) > 1:
            current = fields[1]
            lines.append(line)
            if current in rollouts:
                lines.append(f"{ROLLOUT_KEYWORD} {' '.join(rollouts[current])}")
            continue
        if fields[0] == ROLLOUT_KEYWORD and current in rollouts:
            continue
        lines.append(line)
    return "\n".join(lines)


def indexed_versions(text):
    return [line.split(" ")[1] for line in text.split("\n") if line.startswith("version ")]


def parse_rollout_argument(text):
    """VERSION=SCHEDULE of --rollout: (version, its index fields)."""
    name, sign, schedule = text.partition("=")
    if not sign or not name or not schedule:
        raise PublishError(f"'{text}' is not VERSION=PERCENT or VERSION=SCHEDULE (10,50@+2d,100@+7d)")
    return name, parse_schedule(schedule)


def check_named(rollouts, live):
    """Every version --rollout names must be one a live index names: the default channel's index
    names no version of another channel, whose rollout only its chains' indexes carry."""
    named = {name for index in live for name in indexed_versions(index.text)}
    missing = sorted(set(rollouts) - named)
    if missing:
        raise PublishError(f"the live index names no version {', '.join(missing)}")
