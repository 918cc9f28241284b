"""Windows Installer's validation rules (ICE) that apply to KEST's MSI, each
checked on the tables `msiinfo export` gives, as Microsoft's ICE reference
states it. ICE itself runs only on Windows; these are its rules, written
again for the tables this package has. Each rule gives a list of findings,
("error" | "warning", text)."""
import os
import re
import subprocess
import tempfile

# Folders in a user's profile; those that also follow ALLUSERS (the per-user
# or the All Users one) are below.
PROFILE_FOLDERS = {
    "AdminToolsFolder", "AppDataFolder", "DesktopFolder", "FavoritesFolder",
    "LocalAppDataFolder", "MyPicturesFolder", "NetHoodFolder", "PersonalFolder",
    "PrintHoodFolder", "ProgramMenuFolder", "RecentFolder", "SendToFolder",
    "StartMenuFolder", "StartupFolder", "TemplateFolder"}
PER_USER_ONLY_FOLDERS = {
    "AppDataFolder", "FavoritesFolder", "NetHoodFolder", "PersonalFolder",
    "PrintHoodFolder", "RecentFolder", "SendToFolder", "MyPicturesFolder",
    "LocalAppDataFolder"}
HKCU, HKLM, HKMU = 1, 2, -1
REGISTRY_KEY_PATH = 4  # Component.Attributes: the key path is a Registry row


class Table:
    """A table as exported: its column names and types, keys and rows."""

    def __init__(self, text):
        lines = text.split("\r\n") if "\r\n" in text else text.split("\n")
        self.columns = lines[0].split("\t")
        self.types = lines[1].split("\t")
        self.keys = lines[2].split("\t")[1:]
        self.rows = [dict(zip(self.columns, line.split("\t"))) for line in lines[3:] if line]

    def by(self, column):
        return {row[column]: row for row in self.rows}


def read_tables(msi):
    msi = os.path.abspath(msi)
    names = subprocess.run(["msiinfo", "tables", msi], check=True, capture_output=True,
                           text=True).stdout.split()
    tables = {}
    with tempfile.TemporaryDirectory() as streams:  # where msiinfo writes Binary's streams
        for name in names:
            if name.startswith("_"):
                continue
            text = subprocess.run(["msiinfo", "export", msi, name], check=True, cwd=streams,
                                  capture_output=True).stdout.decode("utf-8", "replace")
            tables[name] = Table(text)
    return tables


def rows(tables, name):
    return tables[name].rows if name in tables else []


def property_value(tables, name):
    return tables["Property"].by("Property").get(name, {}).get("Value", "")


def folder_chain(tables, directory):
    """The folder and those above it, up to the root."""
    parents = {row["Directory"]: row["Directory_Parent"] for row in rows(tables, "Directory")}
    chain = []
    while directory and directory not in chain:
        chain.append(directory)
        directory = parents.get(directory, "")
    return chain


def in_profile(tables, directory, folders=PROFILE_FOLDERS):
    return any(folder in folders for folder in folder_chain(tables, directory))


def ice03(tables):
    """ICE03: data of the types the columns declare (non-nullable columns
    filled, strings within their length, integers within their width,
    primary keys unique, GUIDs, versions and languages well formed) and
    foreign keys that name existing rows."""
    found = []
    for name, table in tables.items():
        seen = set()
        for row in table.rows:
            for column, kind in zip(table.columns, table.types):
                value = row.get(column, "")
                size = int(kind[1:]) if kind[1:].isdigit() else 0
                if value == "" and kind[0].islower():
                    found.append(("error", f"{name}.{column}: null in a non-nullable column"))
                elif kind[0] in "sSlL" and size and len(value) > size:
                    found.append(("error", f"{name}.{column}: {value!r} longer than {size}"))
                elif kind[0] in "iI" and value:
                    limit = 32767 if size == 2 else 2**31 - 1
                    if not re.fullmatch(r"-?\d+", value) or abs(int(value)) > limit:
                        found.append(("error", f"{name}.{column}: {value!r} is not an i{size}"))
            key = tuple(row.get(column) for column in table.keys)
            if key in seen:
                found.append(("error", f"{name}: duplicate primary key {key}"))
            seen.add(key)
    for row in rows(tables, "Component"):
        if row["ComponentId"] and not re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}",
                                                    row["ComponentId"]):
            found.append(("error", f"Component {row['Component']}: invalid GUID string"))
    files = tables["File"].by("File") if "File" in tables else {}
    for row in rows(tables, "File"):
        version = row["Version"]
        if version and version not in files and (
                not re.fullmatch(r"\d+(\.\d+){0,3}", version) or
                any(int(part) > 65535 for part in version.split("."))):
            found.append(("error", f"File {row['File']}: invalid version string {version!r}"))
        if row["Language"] and not re.fullmatch(r"\d+(,\d+)*", row["Language"]):
            found.append(("error", f"File {row['File']}: invalid language id {row['Language']!r}"))
    foreign = [("File", "Component_", "Component"), ("Component", "Directory_", "Directory"),
               ("FeatureComponents", "Feature_", "Feature"),
               ("FeatureComponents", "Component_", "Component"),
               ("Shortcut", "Component_", "Component"), ("Shortcut", "Directory_", "Directory"),
               ("Shortcut", "Icon_", "Icon"), ("Shortcut", "WkDir", "Directory"),
               ("Registry", "Component_", "Component"), ("RemoveFile", "Component_", "Component"),
               ("CreateFolder", "Directory_", "Directory"),
               ("CreateFolder", "Component_", "Component"),
               ("Directory", "Directory_Parent", "Directory"), ("MsiFileHash", "File_", "File")]
    for table, column, target in foreign:
        if table not in tables:
            continue
        keys = {row[tables[target].keys[0]] for row in rows(tables, target)}
        for row in rows(tables, table):
            value = row.get(column, "")
            if value and value not in keys and not (table == "Directory" and value == row["Directory"]):
                found.append(("error", f"{table}.{column}: {value!r} is not a key of {target}"))
    binaries = {row["Name"] for row in rows(tables, "Binary")}
    for row in rows(tables, "CustomAction"):
        if int(row["Type"]) & 0x3F in (1, 2, 5, 6) and row["Source"] not in binaries:
            found.append(("error", f"CustomAction {row['Action']}: {row['Source']!r} not in Binary"))
    return found


def ice02(tables):
    """ICE02: a component's key path, a File or Registry row, belongs to that
    component (the row's Component_ names it back)."""
    found = []
    for component in rows(tables, "Component"):
        name, key = component["Component"], component["KeyPath"]
        if not key:
            continue
        table = "Registry" if int(component["Attributes"] or 0) & REGISTRY_KEY_PATH else "File"
        row = tables[table].by(table).get(key) if table in tables else None
        if row is not None and row["Component_"] != name:
            found.append(("error", f"{table}: '{key}' cannot be the key path for Component: "
                                   f"'{name}'. It belongs to Component: '{row['Component_']}'"))
    return found


def ice08(tables):
    """ICE08: no two components have the same GUID (ComponentId)."""
    found = []
    owners = {}
    for row in rows(tables, "Component"):
        guid = row["ComponentId"].upper()
        if guid and guid in owners:
            found.append(("error", f"components {owners[guid]} and {row['Component']} have the "
                                   f"same GUID {row['ComponentId']}"))
        owners.setdefault(guid, row["Component"])
    return found


def ice18(tables):
    """ICE18: a component whose key path is its folder (KeyPath null), with
    no file and no folder removal of its own there, has that folder in
    CreateFolder."""
    found = []
    with_files = {row["Component_"] for row in rows(tables, "File")}
    removals = {(row["Component_"], row["DirProperty"]) for row in rows(tables, "RemoveFile")}
    created = {(row["Component_"], row["Directory_"]) for row in rows(tables, "CreateFolder")}
    for row in rows(tables, "Component"):
        name, folder = row["Component"], row["Directory_"]
        if row["KeyPath"] or name in with_files or (name, folder) in removals:
            continue
        if (name, folder) not in created:
            found.append(("error", f"component {name}: its folder {folder} is its key path "
                                   "and not in CreateFolder"))
    return found


def registry_key_path(tables, component):
    """The Registry row that is the component's key path, or None."""
    if not int(component["Attributes"] or 0) & REGISTRY_KEY_PATH:
        return None
    return tables["Registry"].by("Registry").get(component["KeyPath"]) if "Registry" in tables else None


def ice38(tables):
    """ICE38: a component installed in the user's profile has a registry key
    path in HKCU (or HKMU, HKCU when installed per user)."""
    found = []
    for row in rows(tables, "Component"):
        if not in_profile(tables, row["Directory_"]):
            continue
        key = registry_key_path(tables, row)
        if key is None or int(key["Root"]) not in (HKCU, HKMU):
            found.append(("error", f"component {row['Component']} installs to the user profile; "
                                   "its key path must be a registry key under HKCU"))
    return found


def advertised(tables, shortcut):
    return shortcut["Target"] in {row["Feature"] for row in rows(tables, "Feature")}


def ice43(tables):
    """ICE43: the component of a non-advertised shortcut has a registry key
    path in HKCU (or HKMU, HKCU when installed per user)."""
    found = []
    components = tables["Component"].by("Component")
    for shortcut in rows(tables, "Shortcut"):
        if advertised(tables, shortcut):
            continue
        component = components[shortcut["Component_"]]
        key = registry_key_path(tables, component)
        if key is None or int(key["Root"]) not in (HKCU, HKMU):
            found.append(("error", f"component {component['Component']} has non-advertised "
                                   "shortcuts; its key path must be a registry key under HKCU"))
        elif key["Component_"] != component["Component"]:
            found.append(("error", f"registry key {key['Registry']} is set as the KeyPath for "
                                   f"component {component['Component']}, but does not belong to it"))
    return found


def folder_kind(tables, directory):
    """Per-user, per-machine, or either (the folder follows ALLUSERS)."""
    if in_profile(tables, directory, PER_USER_ONLY_FOLDERS):
        return "user"
    if in_profile(tables, directory):
        return "either"
    return "machine"


def root_kind(root):
    return {HKCU: "user", HKMU: "either"}.get(int(root), "machine")


def ice57(tables):
    """ICE57: a component does not mix per-user and per-machine data (its
    registry values, files, folder key path and non-advertised shortcuts)."""
    found = []
    files = tables["File"].by("File") if "File" in tables else {}
    for component in rows(tables, "Component"):
        name = component["Component"]
        kinds = [root_kind(row["Root"]) for row in rows(tables, "Registry") if row["Component_"] == name]
        kinds += [folder_kind(tables, component["Directory_"])
                  for row in rows(tables, "File") if row["Component_"] == name]
        kinds += [folder_kind(tables, row["Directory_"]) for row in rows(tables, "Shortcut")
                  if row["Component_"] == name and not advertised(tables, row)]
        key = registry_key_path(tables, component)
        if key is not None:
            key_kind = root_kind(key["Root"])
        elif component["KeyPath"] in files:
            key_kind = folder_kind(tables, component["Directory_"])
        else:
            key_kind = folder_kind(tables, component["Directory_"])
            kinds.append(key_kind)
        mixed = "user" in kinds and "machine" in kinds
        if mixed and key_kind == "machine":
            found.append(("error", f"component {name} has both per-user and per-machine data "
                                   "with a per-machine key path"))
        elif mixed and key_kind == "user":
            found.append(("warning", f"component {name} has both per-user and per-machine data "
                                     "with an HKCU key path"))
        elif "either" in kinds and key_kind == "machine":
            found.append(("error", f"component {name} has data that can be either per-user or "
                                   "per-machine and a per-machine key path"))
        elif "user" in kinds and key_kind == "either":
            found.append(("error", f"component {name} has per-user data and a key path that can "
                                   "be either per-user or per-machine"))
    return found


def ice60(tables):
    """ICE60: a versioned file that is not a font has a language; no
    versioned file is in MsiFileHash."""
    found = []
    files = tables["File"].by("File") if "File" in tables else {}
    fonts = {row["File_"] for row in rows(tables, "Font")}
    versioned = {name for name, row in files.items() if row["Version"] and row["Version"] not in files}
    for name in sorted(versioned - fonts):
        if not files[name]["Language"]:
            found.append(("warning", f"file {name} is not a font, and its version is not a "
                                     "companion file reference: it should have a language"))
    for row in rows(tables, "MsiFileHash"):
        if row["File_"] in versioned:
            found.append(("error", f"the file {row['File_']} is versioned; it cannot be hashed"))
    return found


def product_version(text):
    return tuple(int(part) for part in text.split(".")[:3]) if text else ()


def ice61(tables):
    """ICE61: the Upgrade table's properties are public, not in the Property
    table, in SecureCustomProperties and one per row; its versions valid and
    in order; no row removes a version equal to or newer than this one."""
    found = []
    secure = set(property_value(tables, "SecureCustomProperties").split(";"))
    authored = set(tables["Property"].by("Property"))
    current = product_version(property_value(tables, "ProductVersion"))
    seen = set()
    for row in rows(tables, "Upgrade"):
        action = row["ActionProperty"]
        if action in authored:
            found.append(("error", f"Upgrade.ActionProperty {action} is authored in Property"))
        if action != action.upper():
            found.append(("error", f"Upgrade.ActionProperty {action} must not contain lowercase letters"))
        if action not in secure:
            found.append(("error", f"Upgrade.ActionProperty {action} must be added to "
                                   "SecureCustomProperties"))
        if action in seen:
            found.append(("error", f"Upgrade.ActionProperty {action} may be used in only one record"))
        seen.add(action)
        low, high = row["VersionMin"], row["VersionMax"]
        for version in (low, high):
            parts = product_version(version)
            if version and (len(version.split(".")) < 2 or parts[0] > 255 or parts[1] > 255
                            or (len(parts) > 2 and parts[2] > 65535)):
                found.append(("error", f"Upgrade {action}: {version} is not a product version"))
        if low and high and product_version(high) < product_version(low):
            found.append(("error", f"Upgrade.VersionMax cannot be less than VersionMin ({action})"))
        attributes = int(row["Attributes"] or 0)
        removes = not attributes & 2  # msidbUpgradeAttributesOnlyDetect
        inclusive = attributes & 0x200  # msidbUpgradeAttributesVersionMaxInclusive
        if removes and high and (product_version(high) > current or
                                 (product_version(high) == current and inclusive)):
            found.append(("warning", "this product should remove only older versions of itself: "
                                     f"the maximum version is not less than the current one ({high})"))
    return found


def ice64(tables):
    """ICE64: a folder of the package's own in the user's profile is in
    RemoveFile, so that it goes with the product from a roaming profile."""
    found = []
    removed = {row["DirProperty"] for row in rows(tables, "RemoveFile")}
    for row in rows(tables, "Directory"):
        folder = row["Directory"]
        if folder in PROFILE_FOLDERS or not in_profile(tables, folder):
            continue
        if folder not in removed:
            found.append(("error", f"the folder {folder} is in the user profile but not in RemoveFile"))
    return found


VALID_TYPES = {1, 2, 5, 6, 7, 17, 18, 19, 21, 22, 23, 34, 35, 37, 38, 39, 50, 51, 53, 54}


def ice68(tables):
    """ICE68: every custom action's type is valid; an action marked not to
    impersonate (0x800) is deferred (0x400), without which the mark does
    nothing."""
    found = []
    for row in rows(tables, "CustomAction"):
        kind = int(row["Type"])
        if kind & 0x3F not in VALID_TYPES:
            found.append(("error", f"invalid custom action type for action {row['Action']}: {kind}"))
        elif kind & 0x800 and not kind & 0x400:
            found.append(("warning", f"custom action {row['Action']} is marked to be elevated "
                                     "but is not deferred"))
    return found


def ice69(tables):
    """ICE69: a formatted string names no file ([#file]) or component
    ([$component]) of another component than its row's: a warning within the
    same feature, an error across features."""
    found = []
    files = tables["File"].by("File") if "File" in tables else {}
    features = {}
    for row in rows(tables, "FeatureComponents"):
        features.setdefault(row["Component_"], set()).add(row["Feature_"])
    for table, columns in (("Shortcut", ("Target", "Arguments")), ("Registry", ("Value",))):
        for row in rows(tables, table):
            for column in columns:
                for sign, key in re.findall(r"\[([#$!])([^\]]+)\]", row.get(column, "")):
                    other = files[key]["Component_"] if sign in "#!" and key in files else key
                    if other == row["Component_"]:
                        continue
                    same = features.get(other, set()) & features.get(row["Component_"], set())
                    found.append(("warning" if same else "error",
                                  f"mismatched component reference: {table} {row[tables[table].keys[0]]} "
                                  f"belongs to {row['Component_']}, its {column} names {other}"))
    return found


def ice91(tables):
    """ICE91: no file or shortcut goes to a per-user-only folder (one that
    does not follow ALLUSERS), which a per-machine installation would give
    to one user."""
    found = []
    components = tables["Component"].by("Component") if "Component" in tables else {}
    for row in rows(tables, "File"):
        if in_profile(tables, components[row["Component_"]]["Directory_"], PER_USER_ONLY_FOLDERS):
            found.append(("warning", f"the file {row['File']} goes to a per-user folder"))
    for row in rows(tables, "Shortcut"):
        if in_profile(tables, row["Directory_"], PER_USER_ONLY_FOLDERS):
            found.append(("warning", f"the shortcut {row['Shortcut']} goes to a per-user folder"))
    return found


def ice77(tables):
    """ICE77: a custom action in the script (0x400: deferred, rollback or
    commit) is sequenced after InstallInitialize and before InstallFinalize,
    both of which are present."""
    found = []
    in_script = {row["Action"] for row in rows(tables, "CustomAction") if int(row["Type"]) & 0x400}
    for name in ("InstallExecuteSequence", "AdminExecuteSequence"):
        sequence = {row["Action"]: int(row["Sequence"] or 0) for row in rows(tables, name)}
        bounds = [sequence.get(action) for action in ("InstallInitialize", "InstallFinalize")]
        if None in bounds:
            found.append(("error", f"InstallInitialize or InstallFinalize is missing from '{name}'"))
            continue
        for action in sorted(in_script & set(sequence)):
            if not bounds[0] < sequence[action] < bounds[1]:
                found.append(("error", f"{action} is a in-script custom action. It must be sequenced "
                                       "in between the InstallInitialize action and the "
                                       f"InstallFinalize action in the {name} table"))
    return found


SEQUENCES = ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
             "AdminUISequence", "AdvtExecuteSequence")
REGISTRATION = ("RegisterProduct", "RegisterUser", "PublishProduct", "PublishFeatures")


def ice82(tables):
    """ICE82: no two actions of a sequence table share a sequence number;
    RegisterProduct, RegisterUser, PublishProduct and PublishFeatures are all
    in InstallExecuteSequence, or none of them."""
    found = []
    for name in SEQUENCES:
        taken = {}
        for row in rows(tables, name):
            number = row["Sequence"]
            if number and number in taken:
                found.append(("warning", f"this action {row['Action']} has duplicate sequence "
                                         f"number {number} in the table {name}"))
            taken.setdefault(number, row["Action"])
    present = {row["Action"] for row in rows(tables, "InstallExecuteSequence")} & set(REGISTRATION)
    missing = [action for action in REGISTRATION if action not in present]
    if present and missing:
        found.append(("error", "the InstallExecuteSequence should either contain all of "
                               f"{', '.join(REGISTRATION)} or none of them; missing: {', '.join(missing)}"))
    elif not present:
        found.append(("warning", "the InstallExecuteSequence table does not contain "
                                 f"{', '.join(REGISTRATION)}"))
    return found


RULES = {"ICE02": ice02, "ICE03": ice03, "ICE08": ice08, "ICE18": ice18, "ICE38": ice38, "ICE43": ice43, "ICE57": ice57,
         "ICE60": ice60, "ICE61": ice61, "ICE64": ice64, "ICE68": ice68, "ICE69": ice69,
         "ICE77": ice77, "ICE82": ice82, "ICE91": ice91}
