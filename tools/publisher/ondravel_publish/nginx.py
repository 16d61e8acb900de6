"""The nginx configuration of a server publication: DIR/nginx/http.conf, locations.conf, htpasswd
and the standalone nginx.conf."""

import base64
import hashlib
import os
import re
import sys

from .channels import DEFAULT_CHANNEL
from .files import lines_text, remove_path, replace_file
from .protocol import AGENTS_WITH_APPLICATION, INDEX_AGENT, application_password
from .workers import worker_user


def nginx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ssha(password):
    salt = os.urandom(8)
    digest = hashlib.sha1(password.encode("utf-8") + salt).digest()
    return "{SSHA}" + base64.b64encode(digest + salt).decode("ascii")


def variable_prefix(base, application):
    """nginx's variables are one namespace for its whole http context, their names ignore case, and a
    second map of a name silently replaces the first: the maps of each application under each base get
    names of their own, a digest of the exact pair, so that publications included in one nginx never
    answer with each other's. The digest keeps the names short: nginx refuses to start on a variable
    name longer than its hash bucket (46 characters by default)."""
    return "$ondravel_" + hashlib.sha256(f"{base}\n{application}".encode("utf-8")).hexdigest()[:12]


def http_configuration(base, application, answer_var, application_var):
    key = f"{application}:{application_password(application)}"
    return lines_text([
        f"# Ondravel updates of {application} below {base}: include in the http context.",
        "# The agents' answers are files named after the query's version argument.",
        f"map $arg_version {answer_var} {{",
        '  "" _none_;',
        '  "~^[A-Za-z0-9][A-Za-z0-9.-]*$" $arg_version;',
        "  default _invalid_;",
        "}",
        "# The application name and the password the component derives from it.",
        f'map "$arg_nom:$arg_passwd" {application_var} {{',
        f"  {nginx_string(key)} 1;",
        '  default "";',
        "}",
    ])


def channel_configuration(channels, channel_var, index_var):
    """The maps of the query's canal argument: none (the default channel's hosts, whose queries are
    those of every earlier release) to the top of each agent's answers, each other channel to its
    folder below them, anything else to a folder that does not exist (404)."""
    def folder(channel, text):
        return "" if channel == DEFAULT_CHANNEL else text.format(channel)

    return lines_text([
        "# The channel of the query (canal): where its answers and its release index are.",
        f"map $arg_canal {channel_var} {{",
        '  "" "";',
        *[f'  {nginx_string(channel)} "{folder(channel, "_{}/")}";' for channel in channels],
        "  default _unknown_/;",
        "}",
        f"map $arg_canal {index_var} {{",
        '  "" "";',
        *[f'  {nginx_string(channel)} "{folder(channel, ".answers/_{}")}";' for channel in channels],
        "  default .answers/_unknown_;",
        "}",
    ])


def locations_configuration(base, html, htpasswd, rate_limit, prefix):
    answer_var, application_var = prefix + "_answer", prefix + "_application"
    auth = ['  auth_basic "Ondravel updates";', f"  auth_basic_user_file {nginx_string(htpasswd)};"] if htpasswd else []
    rate = [f"    limit_rate {rate_limit};"] if rate_limit else []
    agents = "|".join(AGENTS_WITH_APPLICATION)
    return lines_text([
        f"# Ondravel updates below {base}: include in a server context.",
        f"location ^~ {base}/ {{",
        f"  root {nginx_string(html)};",
        "  default_type text/plain;",
        *auth,
        f"  location ~ ^{re.escape(base)}/({agents})$ {{",
        f'    if ({application_var} = "") {{ return 403; }}',
        f"    try_files $uri.answers/{prefix}_channel{answer_var} =404;",
        "  }",
        "  # The release index: one file per channel, whatever the version argument.",
        f"  location = {base}/{INDEX_AGENT} {{",
        f'    if ({application_var} = "") {{ return 403; }}',
        f"    try_files $uri{prefix}_index =404;",
        "  }",
        f"  location {base}/pkg/ {{",
        "    default_type application/octet-stream;",
        *rate,
        "  }",
        "}",
    ])


def standalone_configuration(directory, listen, started_by_root):
    """The standalone nginx.conf of the server in directory, listening on listen; a warning line on
    standard error when its workers could not read the publication."""
    nginx = os.path.join(directory, "nginx")
    user, note = worker_user(directory, started_by_root)
    if note:
        print(f"ondravel-publish: warning: the standalone nginx.conf: {note}", file=sys.stderr)
    return lines_text([
        "# Standalone server: nginx -p PREFIX/ -e PREFIX/error.log -c " + os.path.join(nginx, "nginx.conf"),
        "# (the pid file, the logs and nginx's temporary folders go below PREFIX).",
        *user,
        "worker_processes 1;",
        "pid nginx.pid;",
        "error_log error.log;",
        "events { worker_connections 64; }",
        "http {",
        "  access_log access.log;",
        *[f"  {kind}_temp_path {kind}_temp;" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")],
        f"  include {nginx_string(os.path.join(nginx, 'http.conf'))};",
        "  server {",
        f"    listen {listen};",
        f"    include {nginx_string(os.path.join(nginx, 'locations.conf'))};",
        "  }",
        "}",
    ])


def write_nginx(directory, html, base, options, channels):
    """Replaces the nginx files of the server in directory, whose served tree is below html and
    serves the chains of those channels."""
    nginx = os.path.join(directory, "nginx")
    prefix = variable_prefix(base, options.application)
    answer_var, application_var = prefix + "_answer", prefix + "_application"
    replace_file(os.path.join(nginx, "http.conf"),
                 http_configuration(base, options.application, answer_var, application_var)
                 + channel_configuration(channels, prefix + "_channel", prefix + "_index"))
    htpasswd = os.path.join(nginx, "htpasswd")
    remove_path(htpasswd)
    if options.user:
        replace_file(htpasswd, f"{options.user}:{ssha(options.password)}\n")
    replace_file(os.path.join(nginx, "locations.conf"),
                 locations_configuration(base, html, htpasswd if options.user else None, options.rate_limit,
                                         prefix))
    replace_file(os.path.join(nginx, "nginx.conf"),
                 standalone_configuration(directory, options.listen, os.geteuid() == 0))
