"""The options as a whole: what goes together, the account's password, the tools they need."""

import os
import re
import shutil

from .archives import PACKAGE_TYPES
from .errors import PublishError, UsageError

PASSWORD_VARIABLE = "ONDRAVEL_PUBLISH_PASSWORD"
APPLICATION_PATTERN = re.compile(r"^[A-Za-z0-9._-]{1,255}$")
ACCOUNT_PATTERN = re.compile(r"^[^\s:]{1,127}$")


def read_password(options):
    """The account's password from --password, --password-file (its first line) or the environment."""
    if options.password is not None and options.password_file is not None:
        raise UsageError("give the password once: --password or --password-file")
    if options.password_file is not None:
        try:
            with open(options.password_file, encoding="utf-8") as handle:
                options.password = handle.readline().rstrip("\r\n")
        except (OSError, UnicodeError) as error:
            raise UsageError(f"--password-file: cannot read {options.password_file}: "
                             f"{getattr(error, 'strerror', None) or error}")
    elif options.password is None and options.user:
        options.password = os.environ.get(PASSWORD_VARIABLE)


def check_signing(options):
    if options.sign_password_file and not options.sign_key:
        raise UsageError("--sign-password-file goes with --sign-key")
    if options.sign_key:
        if shutil.which("minisign") is None:
            raise PublishError("the minisign command is missing (Debian package minisign)")
        if not os.path.isfile(options.sign_key):
            raise PublishError(f"--sign-key: no file {options.sign_key}")


def check_refresh_options(options, what="--refresh-index"):
    """--refresh-index (and --rollout) signs what the sources hold: it takes no depot and needs a source."""
    if options.depot is not None:
        raise UsageError(f"{what} takes no depot: it signs the live index again, as it is")
    if not options.server and not options.local:
        raise UsageError("nothing to refresh: give --server DIR, --local DIR or both")
    check_signing(options)


def check_options(options, versions):
    if not options.server and not options.local:
        raise UsageError("nothing to do: give --server DIR, --local DIR or both")
    options.mode = (options.mode or options.format).lower()
    if options.server and not options.application:
        raise UsageError("--server needs --application (the hosts' NOM_APPLICATION)")
    if options.application and not APPLICATION_PATTERN.match(options.application):
        raise UsageError("--application: letters, digits, '.', '_' and '-' only (the name travels unencoded)")
    read_password(options)
    if bool(options.user) != (options.password is not None):
        raise UsageError(f"--user and --password go together (the password may also come from --password-file "
                         f"or ${PASSWORD_VARIABLE})")
    if options.user and not (ACCOUNT_PATTERN.match(options.user) and options.password
                             and len(options.password.encode("utf-8")) < 128 and ":" not in options.user):
        raise UsageError("--user: no blank or ':'; --password: 1 to 127 bytes")
    if options.sign_key and not options.application:
        raise UsageError("--sign-key needs --application (the trusted comments name it)")
    check_signing(options)
    if options.mode in PACKAGE_TYPES:
        for version in versions:
            for ready in version.ready:
                if not ready.endswith("." + options.mode):
                    raise PublishError(f"{version.name}: {os.path.basename(ready)} does not fit the mode {options.mode}")
