description = "Shop[2J	mill";
vendor = "Shop
X";
extension = "";
capabilities = "milling, turning, nonsense";
