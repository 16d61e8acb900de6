"""What the component asks and how it reads the answers: a server must match it exactly."""

WELCOME_AGENT = "Bienvenue"
VERSION_LIST_AGENT = "DetermineVersion"
FILE_LIST_AGENT = "URLVersion"
CONFIRMATION_AGENT = "ConfirmeTelechargement"
SIGNATURE_AGENT = "SignatureVersion"
# The agents whose queries carry the application name and its derived password.
AGENTS_WITH_APPLICATION = (VERSION_LIST_AGENT, FILE_LIST_AGENT, CONFIRMATION_AGENT, SIGNATURE_AGENT)
# The release index's agent: its query is filled as those above, and its answer, the index and its
# signature, is the same for every version argument.
INDEX_AGENT = "IndexVersion"
# The component reads answer lines in pieces of 254 characters and takes each by its first one.
ANSWER_LINE_LIMIT = 254
# The first character of a version-list line: a version of kind 0 or 1, or the blocking mark of
# the version before it; any other line describes that version.
KIND_MARKERS = ("~", "#")
BLOCKING_MARKER = "+"
MARKERS = KIND_MARKERS + (BLOCKING_MARKER,)
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def application_password(name):
    """The password the component derives from the application name and sends to the agents."""
    return "".join(DIGITS[byte % 36] for byte in name.encode("utf-8"))
